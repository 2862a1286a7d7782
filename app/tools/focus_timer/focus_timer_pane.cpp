/*
 * Builds the focus timer's page and keeps it in step with the tool. User input goes one way: a
 * control's signal calls the tool or updates its settings. The tool's changed signal then leads
 * back to refresh(), which copies the settings once and sets the ring, buttons, ambience rows and
 * week chart from that copy. Because refresh() also writes to controls whose signals call the
 * tool, it blocks those signals while it does so. The preview flag lives in the tool, so the page
 * has to switch it off when it is hidden or destroyed. The ring and the chart just paint the
 * values last handed to them.
 */
#include "app/tools/focus_timer/focus_timer_pane.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/tabular_digits_label.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/focus_timer/focus_audio.h"
#include "app/tools/focus_timer/focus_timer_tool.h"
#include "core/settings/value_texts.h"
#include "render/share/card_style.h"

namespace tocka {

namespace {
// Fixed widths for the first and last column of an ambience row, so the sliders between them start
// and end at the same place in each row.
constexpr int kFocusKindToggleWidth = 160;
constexpr int kFocusKindLevelWidth = 44;

// std::clamp hands a NaN straight back, so NaN is turned into 0 first. A level of 1.7 reads as 1,
// and -0.2 as 0.
QString focusLevelText(double level) {
    return QString::fromStdString(percentText(std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 1.0)));
}
} // namespace

// The label covers the whole square and centres its text, which puts the time in the middle of the
// ring. It lets mouse events through, so they reach the ring beneath it.
FocusRing::FocusRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSide, kSide);
    clock_ = new TabularDigitsLabel(QString(), this);
    clock_->setFont(cardFont(24, CardWeight::bold));
    clock_->setAlignment(Qt::AlignCenter);
    clock_->setGeometry(0, 0, kSide, kSide);
    clock_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// This overload hides QWidget::show() for calls made through a FocusRing. Progress is held within
// 0 to 1, so the arc cannot go round more than once. A NaN survives the clamp, but then fails the
// test for progress above 0 in paintEvent(), which leaves the bare track.
void FocusRing::show(double progress, const QString& clock) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    clock_->setText(clock);
    clock_->setAccessibleName(clock + QStringLiteral(" left"));
    setAccessibleName(clock + QStringLiteral(" left"));
    update();
}

QString FocusRing::clockText() const { return clock_->text(); }

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the circle is drawn in by half the line width. With a side
    // of 120 and a line of 8 it is 112 wide, and the stroke's outer edge just meets the widget's
    // edge.
    const QRectF circle = QRectF(rect()).adjusted(kLineWidth / 2.0, kLineWidth / 2.0, -kLineWidth / 2.0, -kLineWidth / 2.0);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.10f);
    painter.setPen(QPen(track, kLineWidth));
    painter.drawEllipse(circle);
    if (progress_ > 0) {
        // drawArc() takes sixteenths of a degree. The start is 90 * 16 = 1440, the top; a progress
        // of 0.25 gives a span of -1440, a quarter turn that ends at three o'clock.
        painter.setPen(QPen(brandOrange(), kLineWidth, Qt::SolidLine, Qt::RoundCap));
        // From the top, clockwise: Qt counts angles counter-clockwise from three o'clock.
        painter.drawArc(circle, 90 * 16, -int(std::lround(progress_ * 360 * 16)));
    }
}

// The chart takes whatever width the card offers, while its height stays at the size hint's 120,
// which the fixed distances in paintEvent() count on.
FocusWeekChart::FocusWeekChart(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Daily focus chart"));
}

// The bars are painted and are no widgets of their own, so their texts are joined into the
// accessible description; a screen reader would otherwise have just the chart's name.
void FocusWeekChart::setBars(std::vector<Bar> bars) {
    bars_ = std::move(bars);
    QStringList parts;
    for (const Bar& bar : bars_) parts << bar.accessibleText;
    setAccessibleDescription(parts.join(QStringLiteral(", ")));
    update();
}

// Each column is laid out from the bottom up: weekday, a gap of 4, the bar, a gap of 4, the
// minutes. With labels 12 high and a bar of 80, the weekday starts at 108, the bar at 24 and the
// minutes at 8. The height of 120 therefore has room for labels up to 16 high above the tallest
// bar. Without bars it returns early, before the count is divided by.
void FocusWeekChart::paintEvent(QPaintEvent*) {
    if (bars_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont caption = scaledFont(font(), 0.8);
    const QFontMetricsF metrics(caption);
    const double count = double(bars_.size());
    // Seven bars in a width of 320 share 320 - 6 * 8 = 272, about 38.9 each. The floor of 4 keeps
    // bars visible in a very narrow chart, where the row then runs past the right edge.
    const double barWidth = std::max(4.0, (width() - kSpacing * (count - 1)) / count);
    const double labelHeight = metrics.height();
    const double bottom = height();
    QColor secondary = secondaryTextColor(palette());
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const Bar& bar = bars_[i];
        const double left = double(i) * (barWidth + kSpacing);
        const double weekdayTop = bottom - labelHeight;
        const double barTop = weekdayTop - 4 - bar.height;
        QPainterPath path;
        path.addRoundedRect(QRectF(left, barTop, barWidth, bar.height), 3, 3);
        painter.fillPath(path, brandOrange());
        painter.setPen(secondary);
        // The minutes shrink to 70 % before they are cut.
        QFont minutesFont = caption;
        // For a bar 40 wide, a text of 50 is scaled by 0.8. A text of 80 would need 0.5 and stops
        // at 0.7. The font is a fresh copy for each bar, so one long text does not shrink the
        // others.
        const double fits = metrics.horizontalAdvance(bar.minutes);
        if (fits > barWidth) minutesFont.setPointSizeF(caption.pointSizeF() * std::max(0.7, barWidth / fits));
        painter.setFont(minutesFont);
        painter.drawText(QRectF(left - 2, barTop - 4 - labelHeight, barWidth + 4, labelHeight),
                         Qt::AlignHCenter | Qt::AlignBottom, bar.minutes);
        painter.setFont(caption);
        painter.drawText(QRectF(left, weekdayTop, barWidth, labelHeight), Qt::AlignHCenter | Qt::AlignBottom,
                         bar.weekday);
    }
}

QString FocusTimerPane::ambientNote() {
    return QStringLiteral("Synthesized live on this computer while the timer runs. No audio files, nothing streamed.");
}
QString FocusTimerPane::hintText() { return QStringLiteral("Also in the tray menu under More Tools."); }

// Builds the four cards from top to bottom and wires each control to the tool. The controls start
// without the stored values; the refresh() at the end fills them in. The pane holds the tool by
// reference and uses it even in its destructor, so the tool must outlive it.
FocusTimerPane::FocusTimerPane(FocusTimerTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // Timer
    auto* timer = new Card(QStringLiteral("Timer"), this);
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    ring_ = new FocusRing(timer);
    row->addWidget(ring_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    auto* buttons = new QHBoxLayout;
    primary_ = makeTextButton(QStringLiteral("Start"), timer);
    primary_->setDefault(true);
    reset_ = makeTextButton(QStringLiteral("Reset"), timer);
    buttons->addWidget(primary_);
    buttons->addWidget(reset_);
    buttons->addStretch();
    column->addLayout(buttons);
    auto* minutes = new QHBoxLayout;
    minutes->setSpacing(6);
    const std::array<int, 2> presetMinutes{25, 50};
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const int m = presetMinutes[i];
        presets_[i] = new QPushButton(QStringLiteral("%1 min").arg(m), timer);
        presets_[i]->setAccessibleName(QStringLiteral("%1 min").arg(m));
        // In a dialog, a focused auto-default button takes Enter for itself. With that off, Enter
        // stays with the primary button.
        presets_[i]->setAutoDefault(false);
        minutes->addWidget(presets_[i]);
        connect(presets_[i], &QPushButton::clicked, this, [this, m] { tool_.selectMinutes(m); });
    }
    custom_ = new QSpinBox(timer);
    // The range is set before valueChanged is connected further down. It lifts the spin box's
    // initial 0 to 1, and with the connection in place that would be stored as a length the user
    // had chosen.
    custom_->setRange(1, 180);
    custom_->setPrefix(QStringLiteral("Custom "));
    custom_->setSuffix(QStringLiteral(" min"));
    custom_->setAccessibleName(QStringLiteral("Custom length in minutes"));
    minutes->addWidget(custom_);
    minutes->addStretch();
    column->addLayout(minutes);
    hint_ = new NoteText(hintText(), timer);
    column->addWidget(hint_);
    row->addLayout(column, 1);
    timer->add(row);
    layout->addWidget(timer);
    connect(primary_, &QPushButton::clicked, this, [this] { primaryAction(); });
    connect(reset_, &QPushButton::clicked, this, [this] { tool_.reset(); });
    // The number is remembered as the custom length and also made the countdown's length. The
    // preset buttons do just the second, so choosing 25 leaves the remembered custom length alone.
    connect(custom_, &QSpinBox::valueChanged, this, [this](int value) {
        tool_.settings.update([&](FocusTimerSettings& s) { s.customMinutes = value; });
        tool_.selectMinutes(value);
    });

    // End chime
    auto* chime = new Card(QStringLiteral("End chime"), this);
    // The chime switch and its volume are bound straight to the settings, so refresh() does not
    // set them.
    chime_ = new Toggle(QStringLiteral("Play a chime when the timer ends"), bindTool(tool_.settings, &FocusTimerSettings::chime),
                        chime);
    chime->add(chime_);
    chime->add(new SliderRow(QStringLiteral("Chime volume"), bindTool(tool_.settings, &FocusTimerSettings::chimeVolume), 0,
                             1, std::nullopt, [](double v) { return percentText(v); }, chime));
    auto* play = makeTextButton(QStringLiteral("Play chime"), chime);
    play->setAutoDefault(false);
    chime->addRow({play}, 1);
    // The volume is read at the moment of the click, so the button plays the current setting. It
    // rings even when the end chime is switched off.
    connect(play, &QPushButton::clicked, this, [this] { tool_.audio().playChime(tool_.settings.value().chimeVolume); });
    layout->addWidget(chime);

    // Ambient sound
    auto* ambient = new Card(QStringLiteral("Ambient sound"), this);
    auto* note = new NoteText(ambientNote(), ambient);
    note->setAccessibleName(ambientNote());
    ambient->add(note);
    // The index i ties a kind to its toggle, slider and level label. refresh() walks the same list
    // in the same order, so the slots must be filled by this index.
    for (std::size_t i = 0; i < kAmbientKindAllCases.size(); ++i) {
        const AmbientKind kind = kAmbientKindAllCases[i];
        const QString title = QString::fromUtf8(ambientKindTitle(kind).data(), qsizetype(ambientKindTitle(kind).size()));
        auto* toggle = new QCheckBox(title, ambient);
        toggle->setIcon(SymbolIcon::icon(ambientKindSymbol(kind)));
        toggle->setAccessibleName(title);
        toggle->setFixedWidth(kFocusKindToggleWidth);
        auto* slider = new QSlider(Qt::Horizontal, ambient);
        slider->setRange(0, 100);
        slider->setAccessibleName(title + QStringLiteral(" volume"));
        auto* level = new QLabel(ambient);
        level->setFixedWidth(kFocusKindLevelWidth);
        level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        level->setTextFormat(Qt::PlainText);
        QPalette secondary = level->palette();
        secondary.setColor(QPalette::WindowText, secondaryTextColor(secondary));
        level->setPalette(secondary);
        ambient->addRow({toggle, slider, level})->setStretch(1, 1);
        kindToggles_[i] = toggle;
        kindSliders_[i] = slider;
        kindLevels_[i] = level;
        connect(toggle, &QCheckBox::toggled, this, [this, kind](bool on) { tool_.setAmbientOn(kind, on); });
        // The slider counts whole percent while the tool stores a fraction: 35 becomes 0.35.
        // refresh() does the reverse.
        connect(slider, &QSlider::valueChanged, this,
                [this, kind](int value) { tool_.setAmbientLevel(kind, double(value) / 100.0); });
    }
    preview_ = new QCheckBox(QStringLiteral("Preview now"), ambient);
    preview_->setAccessibleName(QStringLiteral("Preview now"));
    ambient->add(preview_);
    // setPreviewing() changes just the flag; syncAudio() is what makes the sound follow it, so it
    // has to come second.
    connect(preview_, &QCheckBox::toggled, this, [this](bool on) {
        tool_.setPreviewing(on);
        tool_.syncAudio();
    });
    layout->addWidget(ambient);

    // Daily focus
    auto* daily = new Card(QStringLiteral("Daily focus"), this);
    chart_ = new FocusWeekChart(daily);
    daily->add(chart_);
    today_ = new NoteText(QString(), daily);
    daily->add(today_);
    layout->addWidget(daily);
    layout->addStretch();

    // The first fill runs directly, so the page is complete once the constructor returns. Later
    // ones go through refreshLater_, because one action can emit changed several times: from the
    // settings and again from the tool itself.
    refresh();
    connect(&tool_, &FocusTimerTool::changed, this, [this] { refreshLater_.request(); });
}

FocusTimerPane::~FocusTimerPane() { endPreview(); }

// Does nothing unless a preview is on, so the hide event and the destructor can both call it. If
// the countdown is running, syncAudio() keeps the ambience playing.
void FocusTimerPane::endPreview() {
    if (!tool_.previewing()) return;
    tool_.setPreviewing(false);
    tool_.syncAudio();
}

void FocusTimerPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    endPreview();
}

// Enter arrives here when the focused child has not handled it, and then acts like the primary
// button. Other keys go on to QWidget.
void FocusTimerPane::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        primaryAction();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A finished countdown is reset first. toggle() reads the state afresh from the settings, so it
// sees what reset() has just stored, and one press is enough to go again.
void FocusTimerPane::primaryAction() {
    if (tool_.settings.value().timer.phase == FocusTimerState::Phase::finished) tool_.reset();
    tool_.toggle();
}

QString FocusTimerPane::todayText() const { return today_->text(); }

// The settings, the date and the calendar are each fetched once and used throughout, so the ring,
// the bars and the total for today describe the same moment.
void FocusTimerPane::refresh() {
    const FocusTimerSettings s = tool_.settings.value();
    const Date now = tool_.currentDate();
    const FocusTimerState& timer = s.timer;
    using Phase = FocusTimerState::Phase;

    ring_->show(timer.progress(now), QString::fromStdString(FocusFormat::clock(timer.remaining(now))));
    const QString primary = timer.phase == Phase::running  ? QStringLiteral("Pause")
                            : timer.phase == Phase::paused ? QStringLiteral("Resume")
                                                           : QStringLiteral("Start");
    primary_->setText(primary);
    primary_->setAccessibleName(primary);
    reset_->setEnabled(timer.phase != Phase::idle);
    // A length can be chosen only while nothing is counting: idle or finished. Reset differs for
    // the finished phase, where it stays available.
    const bool stopped = timer.phase == Phase::idle || timer.phase == Phase::finished;
    for (QPushButton* preset : presets_) preset->setEnabled(stopped);
    custom_->setEnabled(stopped);
    {
        // Unblocked, setValue() would run the spin box's handler. That would write settings during
        // a redraw and replace a chosen preset with the custom length.
        const QSignalBlocker block(custom_);
        // The clamp works in 64 bits and comes before the narrowing to int, so a stored 5000000000
        // shows as 180 and does not wrap.
        custom_->setValue(int(std::clamp<std::int64_t>(s.customMinutes, 1, 180)));
    }
    const QString hint = timer.phase == Phase::finished ? QStringLiteral("Done. Nice work.") : hintText();
    hint_->setText(hint);
    hint_->setAccessibleName(hint);

    for (std::size_t i = 0; i < kAmbientKindAllCases.size(); ++i) {
        const AmbientKind kind = kAmbientKindAllCases[i];
        const bool on = tool_.isAmbientOn(kind);
        const double level = tool_.ambientLevel(kind);
        // Both blockers last until the end of the loop's pass. Without them, showing a stored
        // value would call setAmbientOn() or setAmbientLevel() and write the rounded level back.
        const QSignalBlocker blockToggle(kindToggles_[i]);
        const QSignalBlocker blockSlider(kindSliders_[i]);
        kindToggles_[i]->setChecked(on);
        // Rounding matters here: 0.29 * 100 comes out slightly below 29 in floating point, and
        // plain truncation would move the slider to 28.
        kindSliders_[i]->setValue(int(std::lround(std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 1.0) * 100)));
        kindSliders_[i]->setEnabled(on);
        kindLevels_[i]->setText(focusLevelText(level));
    }
    {
        const QSignalBlocker block(preview_);
        preview_->setChecked(tool_.previewing());
    }

    const std::shared_ptr<const CalendarHelper> calendar = tool_.calendar();
    const std::vector<std::pair<Date, double>> days = s.totals.recentDays(7, now, *calendar);
    // The longest day sets the scale, but never less than a minute. If 3600 s is the longest, a
    // day of 1800 s gets 40 of the 80 pixels. If 30 s is the longest, it also gets 40 and not the
    // full height. With no focus at all the scale stays 60, so nothing is divided by zero.
    double scale = 60;
    for (const auto& [date, seconds] : days) scale = std::max(scale, seconds);
    const QLocale locale = QLocale::system();
    std::vector<FocusWeekChart::Bar> bars;
    for (const auto& [date, seconds] : days) {
        FocusWeekChart::Bar bar;
        const QString minutesText = QString::fromStdString(FocusFormat::minutes(seconds));
        bar.minutes = seconds >= 60 ? minutesText : QString();
        const std::optional<CalendarHelper::YearMonthDay> ymd = calendar->dayOf(date);
        // If the calendar cannot split the date, the QDate is invalid. Its weekday is then 0, for
        // which QLocale gives an empty name, so the bar appears without a caption.
        const QDate day = ymd ? QDate(ymd->year, ymd->month, ymd->day) : QDate();
        bar.weekday = locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
        bar.accessibleText = locale.toString(day, QLocale::ShortFormat) + QStringLiteral(": ") + minutesText;
        // A negative, infinite or NaN total counts as 0 and gets the shortest bar of 2 pixels, as
        // does a day without focus.
        const double safe = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        bar.height = std::max(safe / scale * FocusWeekChart::kTallest, FocusWeekChart::kShortest);
        if (!std::isfinite(bar.height)) bar.height = FocusWeekChart::kShortest;
        bars.push_back(std::move(bar));
    }
    chart_->setBars(std::move(bars));
    const QString today = QStringLiteral("Today: ") +
                          QString::fromStdString(FocusFormat::minutes(s.totals.seconds(now, *calendar))) +
                          QStringLiteral(". Kept on this computer.");
    today_->setText(today);
    today_->setAccessibleName(today);
}

} // namespace tocka
