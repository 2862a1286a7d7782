/*
 * Turns a private copy of the click statistics into tiles, a bar chart, an app list and a share
 * card. Data runs one way: takeCopy() fills card_.stats, rebuild() has StatsFigures::make compute
 * texts and bar heights from it, and the widgets receive finished values. The share card paints
 * from the same card_, so its preview agrees with the tiles. A timer that runs only while the page
 * is shown calls refresh(), which decides whether to copy, only rebuild, or do nothing. Range and
 * shape changes bypass the figures: they alter card_, redraw the preview and emit
 * cardChoiceChanged for the pickers.
 */
#include "app/settings/stats_pane.h"

#include <algorithm>

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/card_preview.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/confirmation.h"
#include "app/settings/controls/elided_label.h"
#include "app/settings/controls/tabular_digits_label.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/pane_context.h"
#include "app/settings/updates_about_panes.h"
#include "app/stats/card_export.h"
#include "app/stats/stats_store.h"
#include "render/share/card_style.h"
#include "core/foundation/plural.h"

namespace tocka {

namespace {

const QString kEnDash = QStringLiteral("\u2013");

QString compact(std::int64_t n) { return QString::fromStdString(StatsFormat::compact(n)); }

QFont caption2Font(const QFont& base) { return scaledFont(base, 0.77); }

// A label of plain text in the secondary colour.
NoteText* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new NoteText(text, parent);
    label->setWordWrap(false);
    label->setFont(font);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setAccessibleName(text);
    return label;
}

// Unchanged text returns early, so a rebuild leaves labels whose figure stayed the same alone. The
// accessible name is set together with the text, since it would otherwise keep the old figure.
void setLabelText(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    label->setText(text);
    label->setAccessibleName(text);
}

// Ties a picker to a getter and setter of the pane. Both pickers listen to the one
// cardChoiceChanged signal, so a change of shape also refreshes the range picker. The connection
// uses the observing object as its context, so Qt drops it when that object is destroyed.
template <typename T>
Binding<T> bindMember(StatsPane* pane, T (StatsPane::*get)() const, void (StatsPane::*set)(T)) {
    Binding<T> binding;
    binding.get = [pane, get] { return (pane->*get)(); };
    binding.set = [pane, set](const T& value) { (pane->*set)(value); };
    binding.observe = [pane](QObject* context, std::function<void()> refresh) {
        QObject::connect(pane, &StatsPane::cardChoiceChanged, context, [refresh = std::move(refresh)] { refresh(); });
    };
    return binding;
}

// The raw text of each enum value doubles as the label the user reads, so changing a raw text
// changes the picker. The array's order is the order of the choices.
template <typename E, std::size_t N>
std::vector<Choice<E>> rawTextChoices(const std::array<E, N>& cases) {
    std::vector<Choice<E>> choices;
    for (E value : cases) {
        const std::string_view raw = toRaw(value);
        choices.push_back({QString::fromUtf8(raw.data(), qsizetype(raw.size())), value});
    }
    return choices;
}

} // namespace

// ------------------------------------------------------------------------------ StatsFigures

QString StatsFigures::abbreviatedDate(int year, int month, int day, const QLocale& locale) {
    // The order of the locale's short date with the month's short name and the full year.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // Only the order of the first y, M and d matters. "M/d/yy" gives 4, 0 and 2 and keeps "MMM d,
    // yyyy"; "dd.MM.yy" has the day at 0 before the month at 3 and gives "d MMM yyyy";
    // "yyyy-MM-dd" gives "yyyy MMM d". indexOf returns -1 for a missing letter, hence the checks
    // against 0. The year is tested first, so a year-first locale never falls into the day-first
    // case.
    const qsizetype yearAt = shortFormat.indexOf(QLatin1Char('y'));
    const qsizetype monthAt = shortFormat.indexOf(QLatin1Char('M'));
    const qsizetype dayAt = shortFormat.indexOf(QLatin1Char('d'));
    QString format = QStringLiteral("MMM d, yyyy");
    if (yearAt >= 0 && monthAt >= 0 && yearAt < monthAt) format = QStringLiteral("yyyy MMM d");
    else if (dayAt >= 0 && monthAt >= 0 && dayAt < monthAt) format = QStringLiteral("d MMM yyyy");
    return locale.toString(QDate(year, month, day), format);
}

StatsFigures StatsFigures::make(const StatsData& stats, Date now, const CalendarHelper& calendar,
                                const QLocale& locale) {
    StatsFigures figures;
    // The order here must match the titles the StatsPane constructor gives its tiles: rebuild()
    // pairs them by index and StatTile::setTile ignores the title. Swapping two entries in one
    // place only would put figures under the wrong headings.
    figures.totals = {{
        {QStringLiteral("Today"), compact(stats.clicksOnDay(now, calendar)), std::nullopt},
        {QStringLiteral("Streak"), QString::number(stats.streak(now, calendar)) + QStringLiteral(" d"), std::nullopt},
        {QStringLiteral("This year"), compact(stats.clicksInYear(now, calendar)), std::nullopt},
        {QStringLiteral("All time"), compact(stats.totalClicks()), std::nullopt},
    }};
    // Without a best day the tile shows a dash and no detail line. The detail is the stored day
    // key as it is, not a date written for the locale.
    const std::optional<StatsData::BestDay> best = stats.bestDay();
    figures.records = {{
        {QStringLiteral("Best day"), best ? compact(best->clicks) : kEnDash,
         best ? std::optional(QString::fromStdString(best->dayKey)) : std::nullopt},
        {QStringLiteral("Scroll ticks"), compact(stats.totalScrollTicks()), std::nullopt},
        {QStringLiteral("Recordings"), QString::number(stats.recordingsCount), std::nullopt},
        {QStringLiteral("Recorded"), QString::number(stats.recordingMinutes()) + QStringLiteral(" min"), std::nullopt},
    }};

    const std::vector<StatsData::RecentDay> days = stats.recentDays(kChartDays, now, calendar);
    std::int64_t largest = 0;
    for (const StatsData::RecentDay& day : days) largest = std::max(largest, day.clicks);
    // Bars are relative to the busiest day of the chart. With a largest count of 300, a day of 100
    // gets 100 * 90 / 300 = 30 px, and a day of 3 gets 0.9, raised to the 2 px stub. When no day
    // has clicks the scale is 1, which avoids dividing by zero and leaves stubs throughout.
    const double scale = largest >= 2 ? double(largest) : 1.0;
    for (const StatsData::RecentDay& day : days) {
        ChartDay entry;
        entry.clicks = day.clicks;
        entry.barHeight = std::max(double(day.clicks) * kBarMaximum / scale, kBarMinimum);
        const QString clicks = QString::fromStdString(countText(day.clicks, "click", "clicks"));
        entry.tip = clicks;
        // A date the calendar cannot split into year, month and day still keeps its bar and tip;
        // the day number stays empty and the accessible name is the count alone.
        if (const std::optional<CalendarHelper::YearMonthDay> ymd = calendar.dayOf(day.date)) {
            entry.dayNumber = locale.toString(ymd->day);
            entry.accessibleName = abbreviatedDate(ymd->year, ymd->month, ymd->day, locale) + QStringLiteral(": ") + clicks;
        } else {
            entry.accessibleName = clicks;
        }
        figures.chart.push_back(std::move(entry));
    }

    for (const StatsData::TopApp& app : stats.topApps(kTopApps))
        figures.apps.push_back({app.bundleIdentifier, QString::fromStdString(app.displayName), compact(app.clicks)});
    return figures;
}

// --------------------------------------------------------------------------------- StatTile

StatTile::StatTile(const QString& title, QWidget* parent) : QWidget(parent) {
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kLineSpacing);

    title_ = secondaryLabel(title, captionFont(font()), this);
    value_ = new TabularDigitsLabel(QString(), this);
    value_->setFont(cardFont(kValuePixelSize, CardWeight::bold));
    value_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    detail_ = secondaryLabel(QString(), caption2Font(font()), this);
    // A hidden widget takes no room in a Qt layout, so tiles without a detail show two lines. The
    // stretch below takes up spare height and keeps title and value at the top.
    detail_->hide();
    layout->addWidget(title_);
    layout->addWidget(value_);
    layout->addWidget(detail_);
    layout->addStretch(1);
    // A tile takes its row's height, so a row whose one tile shows a detail line stays even.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StatTile::setTile(const StatsFigures::Tile& tile) {
    setLabelText(value_, tile.value);
    setLabelText(detail_, tile.detail.value_or(QString()));
    detail_->setVisible(tile.detail.has_value());
    // The accessible name stays the tile's title; the changing figure goes into the description,
    // for example "1.2K, 2026-12-15" for a value with a detail.
    setAccessibleDescription(tile.detail ? tile.value + QStringLiteral(", ") + *tile.detail : tile.value);
}

QString StatTile::title() const { return title_->text(); }
QString StatTile::value() const { return value_->text(); }
// isHidden() tells whether the label itself was hidden, while isVisible() would also be false
// whenever the page is not on screen. The detail can therefore be read before the page is first
// shown.
QString StatTile::detail() const { return detail_->isHidden() ? QString() : detail_->text(); }

void StatTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Taking the Active group keeps the tint the same when the window loses focus. As a faint wash
    // of the text colour, it darkens a light palette and lightens a dark one.
    QColor fill = palette().color(QPalette::Active, QPalette::WindowText);
    fill.setAlphaF(float(kFillOpacity));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, fill);
}

// -------------------------------------------------------------------------------- DayColumn

DayColumn::DayColumn(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QFont DayColumn::labelFont() const { return caption2Font(font()); }

// An equal day returns early, so a tick that changes only today's count repaints today's column
// and not the other thirteen, unless today's count also moves the scale.
void DayColumn::setDay(const StatsFigures::ChartDay& day) {
    if (day == day_) return;
    day_ = day;
    setToolTip(day_.tip);
    setAccessibleName(day_.accessibleName);
    update();
}

QSize DayColumn::sizeHint() const {
    return {16, int(StatsFigures::kBarMaximum) + kGap + QFontMetrics(labelFont()).height()};
}

// The small minimum width lets the chart shrink with the window: fourteen columns of 4 px and
// thirteen gaps of 6 px need 134 px, against 302 px at the preferred width of 16.
QSize DayColumn::minimumSizeHint() const { return {4, sizeHint().height()}; }

void DayColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int labelHeight = metrics.height();
    // The number sits at the very bottom and the bar is measured up from it, so with equal fonts
    // and heights the bars of the row share one baseline.
    const QRectF labelBox(0, height() - labelHeight, width(), labelHeight);
    painter.setFont(font);
    painter.setPen(secondaryTextColor(palette()));
    painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter, day_.dayNumber);

    // A large font can leave less than the full 90 px. In a column 112 px high with a 20 px label,
    // the label starts at 92 and the bar may be at most 88. The inner maximum keeps the height
    // from going negative in a very short widget.
    const double barHeight = std::min(day_.barHeight, std::max(0.0, labelBox.top() - kGap));
    const QRectF bar(0, labelBox.top() - kGap - barHeight, width(), barHeight);
    QPainterPath path;
    // The radius may not exceed half of either side: the 2 px stub is drawn with radius 1 instead
    // of 3.
    const double radius = std::min({kRadius, bar.width() / 2, bar.height() / 2});
    path.addRoundedRect(bar, radius, radius);
    painter.fillPath(path, brandOrange());
}

// -------------------------------------------------------------------------------- StatsPane

QString StatsPane::introText() {
    return QStringLiteral(
        "Counted on this computer and kept on this computer. tocka never uploads these stats. With anonymous "
        "counters on, it only sends an hourly click total, a single number.");
}
QString StatsPane::emptyAppsText() { return QStringLiteral("Nothing yet. Go click something."); }
QString StatsPane::resetTitle() { return QStringLiteral("Reset all stats\u2026"); }
QString StatsPane::eraseTitle() { return QStringLiteral("Erase stats"); }
QString StatsPane::confirmTitle() { return QStringLiteral("Erase every click count on this computer?"); }
QString StatsPane::saveTitle() { return QStringLiteral("Save PNG\u2026"); }
QString StatsPane::copyTitle() { return QStringLiteral("Copy image"); }
QString StatsPane::proposedFileName() { return QStringLiteral("tocka stats.png"); }

StatsPane::StatsPane(PaneContext& context, QWidget* parent) : StatsPane(context, Options{}, parent) {}

// The context and its store are kept by reference, so both must outlive the page, and the
// context's stats pointer must not be null.
StatsPane::StatsPane(PaneContext& context, Options options, QWidget* parent)
    : QWidget(parent), context_(context), store_(*context.stats), options_(std::move(options)) {
    // Only an unset host falls back to the build's site; an empty string given in the options is
    // kept.
    card_.footerHost = options_.footerHost ? *options_.footerHost
                                           : SiteAddress::from(BuildInfo::ofThisBuild().siteURL).domain();
    takeCopy();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* intro = new NoteText(introText(), this);
    intro->setAccessibleName(introText());
    layout->addWidget(intro);

    // Titles are fixed here and only values change later. The equal stretch gives the four tiles
    // of a row the same share of its width.
    const auto tileRow = [&](std::array<StatTile*, 4>& tiles, const char* const (&titles)[4]) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kTileSpacing);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            tiles[i] = new StatTile(QString::fromUtf8(titles[i]), this);
            row->addWidget(tiles[i], 1);
        }
        layout->addLayout(row);
    };
    tileRow(totals_, {"Today", "Streak", "This year", "All time"});
    tileRow(records_, {"Best day", "Scroll ticks", "Recordings", "Recorded"});

    auto* chartCard = new Card(QStringLiteral("Last 14 days"), this);
    auto* chart = new QWidget(chartCard);
    chart->setAccessibleName(QStringLiteral("Last 14 days"));
    chart->setFixedHeight(kChartHeight);
    auto* columns = new QHBoxLayout(chart);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(kChartSpacing);
    for (int i = 0; i < StatsFigures::kChartDays; ++i) {
        auto* column = new DayColumn(chart);
        // With an alignment set, the layout gives a column its preferred height at most and places
        // it at the bottom of the chart instead of stretching it over the full height.
        columns->addWidget(column, 1, Qt::AlignBottom);
        columns_.push_back(column);
    }
    chartCard->add(chart);
    layout->addWidget(chartCard);

    auto* appsCard = new Card(QStringLiteral("Most-clicked apps"), this);
    appList_ = new QWidget(appsCard);
    appList_->setAccessibleName(QStringLiteral("Most-clicked apps"));
    appRows_ = new QVBoxLayout(appList_);
    appRows_->setContentsMargins(0, 0, 0, 0);
    appRows_->setSpacing(6);
    appsCard->add(appList_);
    layout->addWidget(appsCard);

    auto* share = new Card(QStringLiteral("Share a stats card"), this);
    auto* range = bindChoices<StatsCardRange>(
        new ChoicePicker(QStringLiteral("Range"), ChoicePicker::Style::segmented, false, share),
        rawTextChoices(kStatsCardRangeAllCases), bindMember(this, &StatsPane::range, &StatsPane::setRange));
    auto* shape = bindChoices<StatsCardShape>(
        new ChoicePicker(QStringLiteral("Shape"), ChoicePicker::Style::segmented, false, share),
        rawTextChoices(kStatsCardShapeAllCases), bindMember(this, &StatsPane::shape, &StatsPane::setShape));
    QHBoxLayout* pickers = share->addRow({range, shape}, 2);
    pickers->setSpacing(12);
    preview_ = new CardPreview(QStringLiteral("Stats card preview"), share);
    share->add(preview_);
    auto* save = makeTextButton(saveTitle(), share);
    auto* copy = makeTextButton(copyTitle(), share);
    message_ = new NoteText(QString(), share);
    message_->hide();
    QHBoxLayout* buttons = share->addRow({save, copy, message_});
    // The message takes the room left; without one, the buttons keep their size.
    buttons->setStretch(2, 1);
    buttons->addStretch(0);
    buttons->setAlignment(message_, Qt::AlignVCenter);
    connect(save, &QPushButton::clicked, this, [this] { savePNG(); });
    connect(copy, &QPushButton::clicked, this, [this] { copyImage(); });
    layout->addWidget(share);

    auto* reset = makeTextButton(resetTitle(), this);
    // The destructive role: the button's text in red, lighter on a dark palette.
    QPalette resetPalette = reset->palette();
    const QColor red = resetPalette.color(QPalette::Button).lightness() < 128 ? QColor(255, 110, 100) : errorRed();
    // Only the active and inactive groups are changed, so a disabled button keeps the palette's
    // usual disabled text.
    resetPalette.setColor(QPalette::Active, QPalette::ButtonText, red);
    resetPalette.setColor(QPalette::Inactive, QPalette::ButtonText, red);
    reset->setPalette(resetPalette);
    connect(reset, &QPushButton::clicked, this, [this] { confirmReset(); });
    layout->addWidget(reset, 0, Qt::AlignLeading);
    layout->addStretch();

    showCardChoice();
    // Comes after all widgets are made, because rebuild() writes to the tiles, columns, app list
    // and preview. It also sets calendar_, which the card's painter dereferences when it draws.
    rebuild();

    // The timer is only prepared here; showEvent() starts it.
    timer_.setInterval(options_.refreshIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
}

StatsPane::~StatsPane() = default;

Date StatsPane::now() const { return (context_.clock ? *context_.clock : Clock::system()).now(); }

// If a click lands between the two store calls, the copy is newer than revision_. Say 7 is read
// and the copy already holds state 8: the next tick sees 8, differs from 7 and copies once more,
// which is harmless. In the opposite order that click could stay unseen until the store changed
// again.
void StatsPane::takeCopy() {
    // The revision first: the copy holds at least that state.
    revision_ = store_.revision();
    store_.copyInto(card_.stats);
    ++copies_;
}

// Three things make the page stale: a moved revision, another calendar object, or a new day. The
// calendars are compared by pointer, and since calendar_ keeps the old one alive, a new one cannot
// turn up at the same address. A new day or calendar alone rebuilds from the copy already held,
// because "Today", the streak and the chart shift even without clicks.
void StatsPane::refresh() {
    const std::shared_ptr<const CalendarHelper> calendar = store_.calendar();
    const bool changed = store_.revision() != revision_;
    if (!changed && calendar == calendar_ && calendar->dayKey(now()) == shownDay_) return;
    if (changed) takeCopy();
    rebuild();
}

// Calendar, moment and day key are set first, so the figures, the preview and the next staleness
// check share one moment. figures_ must be stored before showApps(), which reads its rows from
// there.
void StatsPane::rebuild() {
    calendar_ = store_.calendar();
    card_.now = now();
    shownDay_ = calendar_->dayKey(card_.now);
    const StatsFigures next = StatsFigures::make(card_.stats, card_.now, *calendar_, options_.locale);
    for (std::size_t i = 0; i < totals_.size(); ++i) totals_[i]->setTile(next.totals[i]);
    for (std::size_t i = 0; i < records_.size(); ++i) records_[i]->setTile(next.records[i]);
    // Should the chart hold fewer days than there are columns, the remaining columns are reset to
    // an empty day rather than keeping old bars.
    for (std::size_t i = 0; i < columns_.size(); ++i)
        columns_[i]->setDay(i < next.chart.size() ? next.chart[i] : StatsFigures::ChartDay{});
    figures_ = next;
    showApps();
    preview_->redraw();
}

// Rows are rebuilt only when the list differs. The appsShown_ flag covers the first call: with no
// apps, both lists are empty and compare equal, and without the flag the "Nothing yet" text would
// never appear.
void StatsPane::showApps() {
    if (appsShown_ && shownApps_ == figures_.apps) return;
    appsShown_ = true;
    shownApps_ = figures_.apps;
    // takeAt() only detaches the item from the layout. The item does not own its widget, so both
    // have to be deleted, or the old row would stay visible under appList_.
    while (QLayoutItem* item = appRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) delete widget;
        delete item;
    }
    if (shownApps_.empty()) {
        auto* empty = new NoteText(emptyAppsText(), appList_);
        empty->setAccessibleName(emptyAppsText());
        appRows_->addWidget(empty);
        return;
    }
    for (const StatsFigures::AppRow& app : shownApps_) {
        auto* row = new QWidget(appList_);
        row->setAccessibleName(app.name);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new ElidedLabel(app.name, row), 1, Qt::AlignVCenter);
        auto* clicks = new TabularDigitsLabel(app.clicks, row);
        clicks->setSecondary(true);
        clicks->setAccessibleName(app.clicks);
        clicks->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(clicks, 0, Qt::AlignVCenter);
        appRows_->addWidget(row);
    }
}

// The painter reads card_ each time it draws, so new statistics or another range need only a
// redraw. The canvas size and scale are handed over by value, so a new shape has to come through
// here again.
void StatsPane::showCardChoice() {
    preview_->setCard(canvasSize(card_.shape), previewScale(card_.shape), [this](QPainter& painter) {
        card_.paint(painter, CardLocale{*calendar_, options_.locale});
    });
}

// The early return also ends the round trip with the pickers: a refresh that writes the current
// value back emits nothing.
void StatsPane::setRange(StatsCardRange range) {
    if (range == card_.range) return;
    card_.range = range;
    preview_->redraw();
    emit cardChoiceChanged();
}

void StatsPane::setShape(StatsCardShape shape) {
    if (shape == card_.shape) return;
    card_.shape = shape;
    showCardChoice();
    emit cardChoiceChanged();
}

// Works on a copy of the card so the preview's moment stays untouched, and asks the store for its
// current calendar rather than using calendar_. The counts are still those of the page's last
// copy, so clicks since the last tick are not in the image.
std::optional<QByteArray> StatsPane::pngData() const {
    StatsCardView card = card_;
    card.now = now();
    const std::shared_ptr<const CalendarHelper> calendar = store_.calendar();
    return card.pngData(CardLocale{*calendar, options_.locale});
}

QString StatsPane::shareMessage() const { return message_->isHidden() ? QString() : message_->text(); }

// Empty text hides the line, and shareMessage() relies on that to report that there is none.
void StatsPane::setMessage(const QString& text, bool failure) {
    message_->setText(text);
    message_->setAccessibleName(text);
    message_->setTone(failure ? NoteText::Tone::error : NoteText::Tone::secondary);
    message_->setVisible(!text.isEmpty());
}

bool StatsPane::copyImage() {
    const std::optional<QByteArray> png = pngData();
    if (!png) {
        setMessage(CardExport::drawFailedText(), true);
        return false;
    }
    // A context without a clipboard is reported like a failed copy. The image is drawn beforehand,
    // so a drawing failure leaves the clipboard as it was.
    if (!context_.clipboard || !CardExport::copy(*context_.clipboard, *png)) {
        setMessage(CardExport::copyFailedText(), true);
        return false;
    }
    setMessage(CardExport::copiedText(), false);
    return true;
}

bool StatsPane::savePNG() {
    // Drawn before the dialog opens, so the file holds the card as it was when the button was
    // pressed, however long the user takes to choose a place.
    const std::optional<QByteArray> png = pngData();
    if (!png) {
        setMessage(CardExport::drawFailedText(), true);
        return false;
    }
    QPointer<StatsPane> self(this);
    const CardExport::SaveResult result = CardExport::save(window(), proposedFileName(), *png);
    if (!self) return false; // the page went while the dialog ran
    switch (result.outcome) {
    case CardExport::SaveResult::Outcome::saved: setMessage(CardExport::savedText(), false); return true;
    case CardExport::SaveResult::Outcome::failed: setMessage(CardExport::saveFailedText(result.reason), true); return false;
    // Cancelling leaves the message of an earlier copy or save in place.
    case CardExport::SaveResult::Outcome::cancelled: return false;
    }
    return false;
}

// Copies and rebuilds without waiting for a tick. takeCopy() also records the revision after the
// reset, so the next tick does no work unless something was counted since.
void StatsPane::eraseAll() {
    store_.reset();
    takeCopy();
    rebuild();
}

void StatsPane::confirmReset() {
    // On the heap and watched: the window (and this page) may go while the dialog runs.
    QPointer<StatsPane> self(this);
    QPushButton* erase = nullptr;
    QPointer<QMessageBox> box = makeConfirmation(
        {QStringLiteral("Erase Stats"), confirmTitle(), QStringLiteral("This cannot be undone."), eraseTitle()}, window(),
        &erase);
    box->exec();
    // When the dialog was destroyed while it ran, erase points to a deleted button, so nothing may
    // be compared and nothing is erased.
    if (!box) return;
    // Has to be read before the box is deleted, as the button goes with it. Any other way of
    // closing the dialog leaves the counts alone.
    const bool erased = box->clickedButton() == erase;
    delete box;
    // The page can go while the box survives, so it is checked separately before its member
    // function is called.
    if (self && erased) eraseAll();
}

void StatsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Figures that went stale while hidden catch up at once; then every tick.
    if (!timer_.isActive()) {
        // Show events can also arrive while the timer already runs, and those are ignored. On the
        // first show, refresh() compares against the state the constructor took and returns at
        // once if nothing changed.
        refresh();
        timer_.start();
    }
}

void StatsPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden page takes no copies and so never holds the store's lock; showEvent() makes up for
    // the missed ticks.
    timer_.stop();
}

} // namespace tocka
