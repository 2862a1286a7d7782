/*
 * Shows the clipboard history as a searchable list and lets the user copy, pin, remove or clear
 * entries. The view asks the store's index for matching positions, at once for a blank query and
 * through the searcher otherwise, and lays out one reusable row per entry, a batch at a time. Rows
 * only emit requests; the view passes them to the tool or store, whose change signal brings the
 * list up to date. Positions are indexes into the store's current items, so they are valid for one
 * revision only. Picture thumbnails come from one cache shared by the rows.
 */
#include "app/tools/clipboard_history/clipboard_history_view.h"

#include <cmath>
#include <set>

#include <QCache>
#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/tools/clipboard_history/clipboard_history_store.h"
#include "app/tools/clipboard_history/clipboard_history_tool.h"
#include "core/foundation/plural.h"
#include "core/foundation/unicode_text.h"

namespace tocka {

namespace {

// Opacity of a row's pin and remove buttons while the pointer is elsewhere; refreshOpacity()
// applies it.
constexpr double kDimmedOpacity = 0.35;
// Captions count in whole minutes, so a refresh every half minute keeps them at most about 30
// seconds behind.
constexpr int kCaptionRefreshMs = 30'000;


// Made on first use and shared by the whole process. Counting the cost in KiB keeps the sums well
// inside the int that QCache uses.
QCache<QString, QPixmap>& pictureCache() {
    static QCache<QString, QPixmap> cache(int(ClipPictureCache::kCostLimitBytes >> 10)); // cost in KiB
    return cache;
}

} // namespace

// --------------------------------------------------------------------------- ClearHistoryButton

ClearHistoryButton::ClearHistoryButton(ClipboardHistoryStore& store, QWidget* parent)
    : QPushButton(QStringLiteral("Clear History…"), parent), store_(store) {
    setAccessibleName(QStringLiteral("Clear History…"));
    connect(this, &QPushButton::clicked, this, &ClearHistoryButton::confirm);
    connect(&store_, &ClipboardHistoryStore::changed, this, &ClearHistoryButton::refresh);
    // The store signals later changes only, so the first state is set here.
    refresh();
}

// Pinned entries count too: with nothing but pinned ones left, the button stays enabled because
// they can still be cleared.
void ClearHistoryButton::refresh() { setEnabled(!store_.history().items.empty()); }

void ClearHistoryButton::confirm() {
    // open() below returns at once instead of blocking, so a second click could arrive while the
    // question is still up. One box at a time.
    if (dialog_) return;
    dialog_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear History"),
                              QStringLiteral("Clear clipboard history?"), QMessageBox::NoButton, window());
    dialog_->setTextFormat(Qt::PlainText);
    dialog_->setInformativeText(QStringLiteral("This deletes the saved items from this computer. It cannot be undone."));
    auto* keepPinned = dialog_->addButton(QStringLiteral("Clear History (keep pinned)"), QMessageBox::DestructiveRole);
    auto* everything =
        dialog_->addButton(QStringLiteral("Clear Everything, Including Pinned"), QMessageBox::DestructiveRole);
    auto* cancel = dialog_->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(keepPinned), static_cast<QAbstractButton*>(everything),
                               static_cast<QAbstractButton*>(cancel)})
        b->setAccessibleName(b->text());
    // Enter and Escape both land on Cancel, so a stray key deletes nothing.
    dialog_->setDefaultButton(cancel);
    dialog_->setEscapeButton(cancel);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel matches neither branch and leaves the history alone. With the button as context
    // object, the handler is dropped if the button goes before the box, which belongs to the
    // window.
    connect(dialog_, &QMessageBox::buttonClicked, this, [this, keepPinned, everything](QAbstractButton* button) {
        if (button == keepPinned) store_.clear(false);
        else if (button == everything) store_.clear(true);
    });
    // The box deletes itself on closing. Resetting the pointer lets confirm() open a new one and
    // keeps it from dangling.
    connect(dialog_, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
    dialog_->open();
}

// ---------------------------------------------------------------------------- ClipPictureCache

std::optional<QPixmap> ClipPictureCache::thumbnail(const QString& file, qreal devicePixelRatio) {
    // The same file gets one entry per screen scale, such as "a.png@1" and "a.png@2". The contents
    // are not part of the key, so a cached file is taken to keep its contents under its name.
    const QString key = file + QLatin1Char('@') + QString::number(devicePixelRatio);
    // Returned as a copy, because a later insert may evict the cached object. QPixmap shares its
    // pixels, so the copy is cheap.
    if (const QPixmap* cached = pictureCache().object(key)) return *cached;
    QImageReader reader(file, "png");
    const QSize size = reader.size();
    // A file that is missing or is no PNG has no valid size; it is turned away before any decoding
    // and nothing is cached for it.
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    // The box is in device pixels: at a ratio of 2 it is twice as wide and high, so the thumbnail
    // stays sharp.
    const QSize box = QSize(kMaxWidth, kMaxHeight) * devicePixelRatio;
    QSize scaled = size;
    // Pictures are only ever shrunk; a small one keeps its size.
    if (scaled.width() > box.width() || scaled.height() > box.height()) scaled = size.scaled(box, Qt::KeepAspectRatio);
    // Integer scaling can round a side down to nothing: 10000 x 1 fitted to a width of 400 gives
    // 400 x 0. Each side is therefore kept at one pixel or more.
    reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    // The header may be readable while the pixel data is damaged, so the decoded result is checked
    // as well.
    if (image.isNull()) return std::nullopt;
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Rounded up to whole KiB, and at least 1 so that no entry is free: 40,000 bytes give 41,023
    // >> 10 = 40.
    const int cost = std::max<int>(1, int((qint64(image.sizeInBytes()) + 1023) >> 10));
    // The cache owns the new pixmap and deletes it at once if its cost exceeds the limit. That is
    // why the local copy is returned and not the inserted one.
    pictureCache().insert(key, new QPixmap(pixmap), cost);
    return pixmap;
}

int ClipPictureCache::cachedCount() { return pictureCache().count(); }

// ------------------------------------------------------------------------------ ClipCopyButton

QSize ClipCopyButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(100, 30); }
QSize ClipCopyButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(20, 20); }
// The labels wrap, so a narrower button needs more height; the inner layout works it out.
int ClipCopyButton::heightForWidth(int width) const {
    return layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

void ClipCopyButton::paintEvent(QPaintEvent*) {
    // Without focus or a press nothing is drawn, and the row looks like plain text.
    if (!hasFocus() && !isDown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The highlight the keys move: a tint with an outline in the highlight colour.
    QColor fill = palette().color(QPalette::Highlight);
    // Copied before the fill gets its alpha, so that the outline can have its own.
    QColor outline = fill;
    // A dark palette's highlight is darker against its window: a stronger tint keeps it seen.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // On a dark palette the tint is 0.2 x 1.8 = 0.36 at rest and 0.32 x 1.8 = 0.576 when pressed,
    // so it stays below 1.
    fill.setAlphaF((isDown() ? 0.32f : 0.2f) * (dark ? 1.8f : 1.0f));
    outline.setAlphaF(dark ? 1.0f : 0.7f);
    painter.setPen(hasFocus() ? QPen(outline, 1.0) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    // The half pixel inset puts the one pixel outline on pixel centres and inside the widget,
    // where it is neither blurred nor cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

// ------------------------------------------------------------------------------------ ClipRow

QString ClipRow::relativeTime(Date date, Date now) {
    // A date ahead of the clock, as after the clock was set back, counts as zero and reads "just
    // now". Every step below rounds down: 7,260 seconds are 121 minutes, then 2 hours, so "2 hr
    // ago"; 47 hours are 1 day.
    const double seconds = std::max(0.0, now - date);
    if (seconds < 60) return QStringLiteral("just now");
    const auto minutes = qint64(seconds / 60);
    if (minutes < 60) return QStringLiteral("%1 min ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24) return QStringLiteral("%1 hr ago").arg(hours);
    const qint64 days = hours / 24;
    return QString::fromStdString(countText(days, "day", "days")) + QStringLiteral(" ago");
}

ClipRow::ClipRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(10);

    copy_ = new ClipCopyButton(this);
    copy_->setToolTip(QStringLiteral("Click to copy"));
    copy_->setCursor(Qt::PointingHandCursor);
    // Focus by click, Tab and code: the arrow keys in the view move the focus from one copy button
    // to the next.
    copy_->setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    copy_->setSizePolicy(policy);
    auto* column = new QVBoxLayout(copy_);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(4);
    picture_ = new QLabel(copy_);
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_ = new QLabel(copy_);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    caption_ = new QLabel(copy_);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setWordWrap(true);
    QFont small = caption_->font();
    // A font sized in pixels reports a point size of -1, hence the fixed 9. A 12 point font
    // becomes 10.2.
    small.setPointSizeF(small.pointSizeF() > 0 ? small.pointSizeF() * 0.85 : 9);
    caption_->setFont(small);
    QPalette secondary = caption_->palette();
    secondary.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    caption_->setPalette(secondary);
    for (QLabel* label : {picture_, title_, caption_}) {
        // Clicks on the labels fall through to the copy button beneath, so the whole text area
        // copies.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    row->addWidget(copy_, 1, Qt::AlignTop);
    connect(copy_, &QAbstractButton::clicked, this, &ClipRow::copyRequested);

    pin_ = new QToolButton(this);
    pin_->setAutoRaise(true);
    row->addWidget(pin_, 0, Qt::AlignTop);
    connect(pin_, &QToolButton::clicked, this, &ClipRow::pinRequested);

    remove_ = new QToolButton(this);
    remove_->setAutoRaise(true);
    remove_->setIcon(SymbolIcon::icon("xmark"));
    remove_->setAccessibleName(QStringLiteral("Remove from history"));
    remove_->setToolTip(QStringLiteral("Remove from history"));
    row->addWidget(remove_, 0, Qt::AlignTop);
    connect(remove_, &QToolButton::clicked, this, &ClipRow::removeRequested);

    // An effect can serve one widget only, which then owns it, so each button gets its own.
    pin_->setGraphicsEffect(new QGraphicsOpacityEffect(pin_));
    remove_->setGraphicsEffect(new QGraphicsOpacityEffect(remove_));
}

void ClipRow::display(const ClipItem& item, const std::optional<QString>& picture, bool copied) {
    // Worked out before item_ is overwritten, since it compares the old entry with the new. A row
    // shown again keeps its loaded picture, while one whose picture was missing has a null pixmap
    // and tries again.
    const bool samePicture = item_.id == item.id && item_.imageFile == item.imageFile && picture_->pixmap().isNull() == false;
    item_ = item;
    copied_ = copied;
    const QString title = QString::fromStdString(item.title());
    title_->setText(title);
    title_->setAccessibleName(title);
    copy_->setAccessibleName(title);
    copy_->setAccessibleDescription(QStringLiteral("Click to copy"));

    pictureMissing_ = false;
    if (item.kind == ClipItem::Kind::image) {
        if (!samePicture) {
            std::optional<QPixmap> pixmap;
            if (picture) pixmap = ClipPictureCache::thumbnail(*picture, devicePixelRatioF());
            // Failing that, an empty pixmap replaces the picture of the entry this row showed
            // before.
            if (pixmap) picture_->setPixmap(*pixmap);
            else picture_->setPixmap(QPixmap());
        }
        // Read from the label, so it covers both no path and a file that could not be decoded.
        pictureMissing_ = picture_->pixmap().isNull();
        picture_->setVisible(!pictureMissing_);
    } else {
        picture_->setPixmap(QPixmap());
        picture_->setVisible(false);
    }

    const bool pinned = item.pinned;
    pin_->setIcon(SymbolIcon::icon(pinned ? "pin.fill" : "pin"));
    pin_->setAccessibleName(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin_->setToolTip(pin_->accessibleName());
    // Both refreshes read the fields set above, so they come last.
    refreshCaption();
    refreshOpacity();
}

// Also called by the view's timer, so it works from the stored fields alone. A full caption reads
// like "5 min ago · Editor · Copied".
void ClipRow::refreshCaption() {
    QString caption = relativeTime(item_.date, Clock::system().now());
    if (item_.sourceApp) caption += QStringLiteral(" · ") + QString::fromStdString(*item_.sourceApp);
    if (pictureMissing_) caption += QStringLiteral(" · Picture missing");
    if (copied_) caption += QStringLiteral(" · Copied");
    caption_->setText(caption);
    caption_->setAccessibleName(caption);
}

// isHidden() looks at the label's own flag, so the answer holds even while the window is not on
// screen.
bool ClipRow::pictureShown() const { return !picture_->isHidden() && !picture_->pixmap().isNull(); }

void ClipRow::enterEvent(QEnterEvent* event) {
    // Moving onto one of the row's own buttons sends no leave event to the row, so the buttons
    // stay bright while they are used.
    hovering_ = true;
    refreshOpacity();
    QWidget::enterEvent(event);
}

void ClipRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    refreshOpacity();
    QWidget::leaveEvent(event);
}

void ClipRow::refreshOpacity() {
    // A pinned entry keeps its pin at full strength without the pointer, which marks it in the
    // list; the remove button brightens on hover only.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(pin_->graphicsEffect()))
        effect->setOpacity(item_.pinned || hovering_ ? 1.0 : kDimmedOpacity);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(remove_->graphicsEffect()))
        effect->setOpacity(hovering_ ? 1.0 : kDimmedOpacity);
}

// ------------------------------------------------------------------------ ClipboardHistoryView

ClipboardHistoryView::ClipboardHistoryView(ClipboardHistoryTool& tool, QWidget* parent)
    : QWidget(parent), tool_(tool), store_(tool.store()) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // 1. Search.
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 10, 10, 10);
    auto* glass = new QLabel(this);
    glass->setPixmap(SymbolIcon::icon("magnifyingglass", secondaryTextColor(palette())).pixmap(16, 16));
    glass->setAccessibleName(QStringLiteral("Search"));
    search_ = new QLineEdit(this);
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setAccessibleName(QStringLiteral("Search"));
    searchRow->addWidget(glass);
    searchRow->addWidget(search_, 1);
    stack->addLayout(searchRow);
    stack->addWidget(makeDivider(this));

    // 2. The notice while recording is off.
    offNotice_ = new QWidget(this);
    auto* notice = new QVBoxLayout(offNotice_);
    notice->setContentsMargins(20, 20, 20, 20);
    notice->setSpacing(10);
    auto* headline = makePlainLabel(QStringLiteral("Clipboard history is off."), offNotice_);
    headline->setFont(headlineFont(font()));
    headline->setAlignment(Qt::AlignHCenter);
    auto* explanation = new NoteText(
        QStringLiteral("When it's on, tocka keeps the text you copy on this computer so you can copy it again."),
        offNotice_);
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setAccessibleName(explanation->text());
    turnOn_ = new QPushButton(QStringLiteral("Turn On"), offNotice_);
    turnOn_->setAccessibleName(QStringLiteral("Turn On"));
    notice->addWidget(headline);
    notice->addWidget(explanation);
    notice->addWidget(turnOn_, 0, Qt::AlignHCenter);
    // The notice and its divider share one box, so hiding the box leaves no stray line.
    auto* noticeBox = new QWidget(this);
    auto* noticeColumn = new QVBoxLayout(noticeBox);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(0);
    noticeColumn->addWidget(offNotice_);
    noticeColumn->addWidget(makeDivider(noticeBox));
    stack->addWidget(noticeBox);
    // From here on the member means the outer box, which is what refreshNotice() shows and hides.
    offNotice_ = noticeBox;
    // Only the setting changes here; the notice goes away through the subscription below.
    connect(turnOn_, &QPushButton::clicked, this,
            [this] { tool_.settings.update([](ClipboardHistorySettings& s) { s.enabled = true; }); });

    // 3. The list, or the empty text.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling the rows are held to the viewport's width and their labels wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listHost_ = new QWidget(scroll);
    list_ = new QVBoxLayout(listHost_);
    list_->setContentsMargins(8, 4, 8, 4);
    list_->setSpacing(0);
    list_->addStretch();
    scroll->setWidget(listHost_);
    scroll_ = scroll;
    stack->addWidget(scroll, 1);
    empty_ = makePlainLabel(QString(), this);
    empty_->setAlignment(Qt::AlignCenter);
    QPalette secondary = empty_->palette();
    secondary.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    empty_->setPalette(secondary);
    // The list and this text have the same stretch, and showPositions() shows one of them at a
    // time, so they take turns in the same space.
    stack->addWidget(empty_, 1);
    stack->addWidget(makeDivider(this));
    copyProblem_ = new NoteText(QString(), this, NoteText::Tone::error);
    copyProblem_->setContentsMargins(10, 8, 10, 0);
    copyProblem_->hide();
    stack->addWidget(copyProblem_);

    // 4. Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    count_ = makePlainLabel(QString(), this);
    count_->setFont(calloutFont(font()));
    count_->setPalette(secondary);
    clear_ = new ClearHistoryButton(store_, this);
    footer->addWidget(count_);
    footer->addStretch();
    footer->addWidget(clear_);
    stack->addLayout(footer);

    connect(search_, &QLineEdit::textChanged, this, [this, scroll] {
        // A new search starts at the top with one batch of rows.
        rowLimit_ = kRowBatch;
        scroll->verticalScrollBar()->setValue(0);
        refresh();
    });
    // Positions found in an older history could name the wrong entries or run past the end of the
    // current items, so the revision must match.
    connect(&searcher_, &ClipboardSearcher::found, this, [this](quint64 revision, const std::vector<std::size_t>& positions) {
        // A result for an older history: the change started a newer search.
        if (revision == store_.revision()) showPositions(positions);
    });
    search_->installEventFilter(this);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, scroll](int value) {
        // More rows are added one viewport height before the end: with a maximum of 2000 and a
        // viewport of 500, from 1500 on.
        if (value >= scroll->verticalScrollBar()->maximum() - scroll->viewport()->height()) showMoreRows();
    });
    connect(&store_, &ClipboardHistoryStore::changed, this, [this] { refresh(); });
    tool_.settings.subscribe(this, [this](const ClipboardHistorySettings&) {
        // The receiver runs before the box holds the new record.
        QMetaObject::invokeMethod(this, [this] { refreshNotice(); }, Qt::QueuedConnection);
    });
    captionTimer_.setInterval(kCaptionRefreshMs);
    // Rows that are filtered out are skipped; display() renews their caption when they come back.
    connect(&captionTimer_, &QTimer::timeout, this, [this] {
        for (ClipRow* row : shown_) row->refreshCaption();
    });
    captionTimer_.start();
    refreshNotice();
    refresh();
}

void ClipboardHistoryView::refreshNotice() { offNotice_->setVisible(!tool_.settings.value().enabled); }

std::vector<ClipRow*> ClipboardHistoryView::visibleRows() const { return shown_; }

void ClipboardHistoryView::showMoreRows() {
    if (shown_.size() >= resultCount_) return;
    // Grows from what is shown: with 120 results, 50 shown and a batch of 50, the limit goes to
    // 100 and then to 150, which shows all 120.
    rowLimit_ = shown_.size() + kRowBatch;
    refresh();
}

void ClipboardHistoryView::refresh() {
    const std::string query = search_->text().toStdString();
    if (UnicodeText::trimmed(query).empty()) {
        // Cancelled first, so that a late result of the previous query does not replace the full
        // list.
        searcher_.cancel();
        showPositions(store_.searchIndex()->matching("").value_or(std::vector<std::size_t>()));
        return;
    }
    // The revision travels with the index it belongs to, so the result can be checked against the
    // history when it comes back.
    searcher_.search(query, store_.searchIndex(), store_.revision());
}

// Lays out the rows for these positions, which must be valid for the store's current items as they
// are not checked. Used rows move from rows_ to kept; what remains in rows_ is either filtered out
// or gone.
void ClipboardHistoryView::showPositions(const std::vector<std::size_t>& positions) {
    positions_ = positions;
    const std::vector<ClipItem>& items = store_.history().items;
    // Rows are kept by entry id and only re-laid in the new order.
    std::map<std::string, ClipRow*> kept;
    std::vector<ClipRow*> order;
    order.reserve(std::min(positions.size(), rowLimit_));
    // Painting is off until the list is whole again, so the half-built state does not flicker.
    listHost_->setUpdatesEnabled(false);
    while (list_->count() > 0) delete list_->takeAt(0);
    // The number of all results, not of the rows laid out; showMoreRows() and the footer depend on
    // it.
    resultCount_ = positions.size();
    for (const std::size_t position : positions) {
        if (order.size() >= rowLimit_) break;
        const ClipItem& item = items[position];
        ClipRow* row = nullptr;
        if (auto found = rows_.find(item.id); found != rows_.end()) {
            row = found->second;
            // Taken out so that the loop over the leftovers meets only rows not used this time.
            rows_.erase(found);
        } else {
            row = new ClipRow(listHost_);
            row->copyButton()->installEventFilter(this);
            // The handlers look up row->item() when clicked, so they stay right after the row is
            // displayed again with newer data.
            connect(row, &ClipRow::copyRequested, this, [this, row] { copyRow(row); });
            connect(row, &ClipRow::pinRequested, this, [this, row] { store_.setPinned(row->item().id, !row->item().pinned); });
            connect(row, &ClipRow::removeRequested, this, [this, row] { store_.remove(row->item().id); });
        }
        std::optional<QString> picture;
        if (std::optional<std::filesystem::path> url = store_.imageURL(item))
            picture = QString::fromStdString(url->string());
        row->display(item, picture, copiedID_ && *copiedID_ == item.id);
        kept.emplace(item.id, row);
        order.push_back(row);
        list_->addWidget(row);
        row->setVisible(true);
    }
    // The old stretch went with the other layout items; without one, a few rows would spread over
    // the whole height.
    list_->addStretch();
    // Rows of entries that are filtered out stay for later; rows of entries gone are dropped.
    std::set<std::string> ids;
    for (const ClipItem& item : items) ids.insert(item.id);
    for (auto& [id, row] : rows_) {
        if (ids.contains(id)) {
            row->setVisible(false);
            kept.emplace(id, row);
        } else {
            // The click that removed the entry may still be running inside this row, so its
            // deletion waits for the event loop.
            row->deleteLater();
        }
    }
    rows_ = std::move(kept);
    shown_ = std::move(order);
    listHost_->setUpdatesEnabled(true);

    const bool anything = !positions.empty();
    scroll_->setVisible(anything);
    empty_->setVisible(!anything);
    // Loading is tested first: until the history is read, an empty list does not mean that nothing
    // was copied.
    const QString emptyText = !store_.ready()             ? QStringLiteral("Loading the history…")
                              : search_->text().isEmpty() ? QStringLiteral("Nothing copied yet.")
                                                          : QStringLiteral("No matches.");
    empty_->setText(emptyText);
    empty_->setAccessibleName(emptyText);
    // What the list shows: the whole history, or what the search found.
    const QString count = QString::fromStdString(countText(std::int64_t(resultCount_), "item", "items"));
    count_->setText(count);
    count_->setAccessibleName(count);
}

void ClipboardHistoryView::copyRow(ClipRow* row) {
    // A copy, not a reference: copying moves the entry to the top, and the refresh that follows
    // may change or drop the row.
    const ClipItem current = row->item();
    const ClipboardHistoryTool::CopyOutcome outcome = tool_.copyItem(current);
    if (outcome != ClipboardHistoryTool::CopyOutcome::copied) {
        // "Copied" stays where the clipboard really took an entry.
        const QString problem = ClipboardHistoryTool::copyFailureText(outcome);
        copyProblem_->setText(problem);
        copyProblem_->setAccessibleName(problem);
        copyProblem_->show();
        return;
    }
    copyProblem_->hide();
    // Set before refresh(), which compares it with each entry to place the "Copied" mark.
    copiedID_ = current.id;
    refresh();
}

void ClipboardHistoryView::focusRow(int index) {
    // Up from the first row asks for -1 and so leads back to the search field.
    if (index < 0) {
        search_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Down from the last row laid out asks for one more, which may need another batch. If there is
    // still no such row, the list has ended and the focus stays put.
    if (std::size_t(index) >= shown_.size()) showMoreRows();
    if (std::size_t(index) >= shown_.size()) return;
    ClipRow* row = shown_[std::size_t(index)];
    // Rows just added have no position until the layout runs, and scrolling to one needs its
    // position.
    listHost_->layout()->activate();
    row->copyButton()->setFocus(Qt::OtherFocusReason);
    if (auto* area = qobject_cast<QScrollArea*>(scroll_)) area->ensureWidgetVisible(row, 0, 0);
}

void ClipboardHistoryView::escape() {
    // The first Escape clears the search, the next one closes the window.
    if (!search_->text().isEmpty()) {
        search_->clear();
        search_->setFocus(Qt::OtherFocusReason);
        return;
    }
    window()->close();
}

bool ClipboardHistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys on the number pad carry a modifier of their own, which is masked out so that its Enter
    // works like Return.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (event->type() == QEvent::ShortcutOverride) {
        // Escape belongs to the search and the list here, whatever shortcuts the window has.
        if (plain && key->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press, which comes
            // through here again and reaches the switch below.
            event->accept();
            return true;
        }
        return false;
    }
    int rowIndex = -1;
    // Looked up on every key press, since searching and copying change the order of the rows.
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i]->copyButton() == watched) rowIndex = int(i);
    const bool onRow = rowIndex >= 0;
    if (!onRow && watched != search_) return QWidget::eventFilter(watched, event);
    // With Ctrl, Shift or Alt held the value is 0, which matches no case, so those combinations
    // keep their usual meaning.
    switch (plain ? key->key() : 0) {
    case Qt::Key_Escape:
        escape();
        return true;
    case Qt::Key_Down:
        // In the search field rowIndex is -1, so Down goes to row 0; on row 3 it goes to row 4.
        focusRow(rowIndex + 1);
        return true;
    case Qt::Key_Up:
        if (onRow) focusRow(rowIndex - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In the search field Return is left to the field itself.
        if (!onRow) return false;
        copyRow(shown_[std::size_t(rowIndex)]);
        return true;
    default:
        break;
    }
    // Typing on a row goes on with the search.
    if (onRow && (key->key() == Qt::Key_Backspace || (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                                                       key->text() != QStringLiteral(" ")))) {
        // Space is left out above because it presses the focused button. This focus reason does
        // not select the field's text, so the typed character adds to the query instead of
        // replacing it.
        search_->setFocus(Qt::OtherFocusReason);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
        // The copy passes this filter once more, but now the search field is watched and not a
        // row, so it goes on to the field.
        QCoreApplication::sendEvent(search_, &copy);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ClipboardHistoryView::keyPressEvent(QKeyEvent* event) {
    // Catches Escape when the focus is on a widget without the filter, such as a pin button, and
    // the key travels up to the view.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        escape();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tocka
