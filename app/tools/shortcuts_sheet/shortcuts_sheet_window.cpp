/*
 * Draws the sheet as a frameless rounded card and keeps it in step with the tool, which holds the
 * state shown. The constructor builds the fixed widgets once; from then on each changed() signal
 * runs refresh(), which copies the tool's state into them and hands the groups to rebuildGrid()
 * when there is a list to show. Input goes the other way: typing, star clicks, Esc and a lost
 * focus call the tool, and the outcome comes back through changed(). takeFocus() needs a window
 * that present() has shown and a tool that is already sticky.
 */
#include "app/tools/shortcuts_sheet/shortcuts_sheet_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/adaptive_grid_layout.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/elided_label.h"
#include "app/tools/shortcuts_sheet/shortcuts_sheet_tool.h"
#include "platform/linux/x11_compositor.h"
#include "platform/linux/x11_window_hints.h"

namespace tocka {

namespace {

// QLabel guesses by default whether its text is markup, so the format is fixed to plain and a menu
// title such as "<b>" shows as typed. The accessible name is a copy of the text, so code that
// changes the text later has to set both, as refresh() does.
QLabel* sheetLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(text);
    return label;
}

// The colour is derived from the widget's own palette, and only WindowText is replaced in it.
void setSheetSecondary(QWidget* widget) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    widget->setPalette(p);
}

} // namespace

// The tool is held by reference and has to outlive the window.
ShortcutsSheetWindow::ShortcutsSheetWindow(ShortcutsSheetTool& tool)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), tool_(tool) {
    setObjectName(QStringLiteral("shortcutsSheet"));
    setWindowTitle(QStringLiteral("Shortcuts Sheet"));
    setAccessibleName(QStringLiteral("Shortcuts Sheet"));
    // Without this, show() would take the keyboard from the app whose shortcuts are listed.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Asked once and kept, because the translucent attribute has to be set before the native
    // window is made; paintEvent() chooses its fill by the same answer.
    translucent_ = compositorRunning();
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setFixedSize(28, 28);
    header->addWidget(icon_);
    name_ = new ElidedLabel(QString(), this);
    QFont nameFont = font();
    nameFont.setPixelSize(18);
    nameFont.setBold(true);
    name_->setFont(nameFont);
    header->addWidget(name_, 1);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search shortcuts"));
    search_->setAccessibleName(QStringLiteral("Search shortcuts"));
    search_->setClearButtonEnabled(true);
    search_->setFixedWidth(220);
    // The explicit hide matters: before the first show refresh() finds both isVisible() and sticky
    // false and leaves the field alone, so it would otherwise appear together with the window.
    search_->hide();
    header->addWidget(search_);
    hint_ = sheetLabel(holdHint(), this);
    hint_->setFont(captionFont(font()));
    setSheetSecondary(hint_);
    header->addWidget(hint_);
    layout->addLayout(header);

    message_ = sheetLabel(QString(), this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    setSheetSecondary(message_);
    detail_ = sheetLabel(QString(), this);
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    detail_->setFont(calloutFont(font()));
    setSheetSecondary(detail_);
    busy_ = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator without a percentage.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setAccessibleName(QStringLiteral("Reading menus"));
    // This stretch and the one after the scroll area centre the message or the busy bar while the
    // scroll area is hidden. Once that shows, its factor of 100 out of 102 gives it nearly all the
    // spare height.
    layout->addStretch(1);
    layout->addWidget(message_);
    layout->addWidget(detail_);
    layout->addWidget(busy_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_, 100);
    layout->addStretch(1);

    note_ = sheetLabel(ShortcutsSheetTool::incompleteNote(), this);
    note_->setFont(calloutFont(font()));
    note_->setPalette([&] {
        QPalette p = note_->palette();
        p.setColor(QPalette::WindowText, brandOrange());
        return p;
    }());
    layout->addWidget(note_);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { tool_.setQuery(text); });
    connect(&tool_, &ShortcutsSheetTool::changed, this, [this] { refresh(); });
    // Has to come last, as refresh() touches every widget made above.
    refresh();
}

void ShortcutsSheetWindow::present() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // The pointer may lie on no known screen; with no screen at all the window keeps its old
    // geometry.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // An area of 1920 by 1080 gives min(1840, 820) by min(1000, 560), so 820 by 560; one of
        // 800 by 600 gives 720 by 520. On very small areas the lower bounds of 200 and 160 win
        // over the margin.
        const QSize size(std::max(200, std::min(area.width() - 2 * kMargin, kWidth)),
                         std::max(160, std::min(area.height() - 2 * kMargin, kHeight)));
        setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
    // Each showing starts as never focused, so changeEvent() cannot close it before it has been
    // active.
    wasActive_ = false;
    refresh();
    // winId() forces the native window into being, so the hint can be set before show() maps it.
    // Other platforms have no X11 window to set it on.
    if (!isVisible() && QGuiApplication::platformName() == QLatin1String("xcb"))
        X11WindowHints::setOnAllDesktops(quint32(winId()));
    show();
    raise();
}

void ShortcutsSheetWindow::takeFocus() {
    // Makes the search field visible first, since a hidden widget cannot take the focus; that
    // happens only if the tool is sticky by now.
    refresh();
    activateWindow();
    raise();
    search_->setFocus(Qt::OtherFocusReason);
}

void ShortcutsSheetWindow::dismiss() {
    // Cleared before hiding, so the activation change that hiding causes does not call the tool's
    // hide() from changeEvent().
    wasActive_ = false;
    hide();
}

// Can run as often as wanted, as it sets everything from the tool's state. A message wins over the
// busy bar and the busy bar over the grid, so one of the three shows at a time.
void ShortcutsSheetWindow::refresh() {
    if (tool_.appIcon().isNull()) {
        icon_->clear();
        icon_->hide();
    } else {
        icon_->setPixmap(tool_.appIcon().pixmap(28, 28));
        icon_->show();
    }
    name_->setText(tool_.appName());
    const bool sticky = tool_.sticky();
    // The focus moves only when the field appears, so a later refresh does not pull it back from a
    // star the user has tabbed to.
    if (search_->isVisible() != sticky) {
        search_->setVisible(sticky);
        if (sticky) search_->setFocus(Qt::OtherFocusReason);
    }
    // Equal text is left alone because setText() moves the cursor to the end, which would disturb
    // typing. The blocker keeps a change made here from going back to the tool as a new query.
    if (search_->text() != tool_.query()) {
        const QSignalBlocker block(search_);
        search_->setText(tool_.query());
    }
    const QString hint = sticky ? stickyHint() : holdHint();
    hint_->setText(hint);
    hint_->setAccessibleName(hint);

    const bool hasMessage = tool_.message().has_value();
    const bool showGrid = !hasMessage && !tool_.loading();
    message_->setVisible(hasMessage);
    if (hasMessage) {
        message_->setText(*tool_.message());
        message_->setAccessibleName(*tool_.message());
    }
    detail_->setVisible(hasMessage && !tool_.messageDetail().isEmpty());
    detail_->setText(tool_.messageDetail());
    detail_->setAccessibleName(tool_.messageDetail());
    busy_->setVisible(!hasMessage && tool_.loading());
    scroll_->setVisible(showGrid);
    note_->setVisible(showGrid && tool_.incomplete());
    // While a message or the busy bar shows, the last grid stays as built, only hidden.
    if (showGrid) rebuildGrid(tool_.displayedGroups());
}

// Builds a whole new grid and swaps it into the scroll area, instead of changing rows in place.
void ShortcutsSheetWindow::rebuildGrid(const std::vector<MenuShortcutGroup>& groups) {
    const ShortcutsSheetSettings current = tool_.settings.value();
    const auto pinsIt = current.pins.find(tool_.appID());
    const std::vector<std::string> pins = pinsIt == current.pins.end() ? std::vector<std::string>{} : pinsIt->second;
    // Refreshes also come for changes that leave the list alone, so an equal list keeps its
    // widgets, scroll position and focus. The pins are compared as well because the stars depend
    // on them. builtOnce_ lets the first call through even when both lists are empty, so that the
    // "no matches" label gets made.
    if (builtOnce_ && groups == built_ && pins == builtPins_) return;
    builtOnce_ = true;
    built_ = groups;
    builtPins_ = pins;

    auto* grid = new QWidget;
    grid->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(grid);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* columns = new AdaptiveGridLayout(kColumnWidth, 16);
    outer->addLayout(columns);
    const QColor secondary = secondaryTextColor(palette());
    for (const MenuShortcutGroup& group : groups) {
        auto* column = new QWidget(grid);
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        const QString menu = QString::fromStdString(group.menu);
        QLabel* heading = sheetLabel(menu, column);
        heading->setObjectName(QStringLiteral("sheetHeading"));
        heading->setFont(headlineFont(font()));
        if (group.menu == MenuShortcutFormat::pinnedMenu) {
            QPalette p = heading->palette();
            p.setColor(QPalette::WindowText, brandOrange());
            heading->setPalette(p);
        }
        rows->addWidget(heading);
        for (const MenuShortcut& item : group.items) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            const bool pinned = std::find(pins.begin(), pins.end(), item.path) != pins.end();
            const QString title = QString::fromStdString(item.title);
            auto* star = new QToolButton(column);
            star->setObjectName(QStringLiteral("sheetStar"));
            star->setAutoRaise(true);
            star->setText(pinned ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
            star->setAccessibleName((pinned ? QStringLiteral("Unpin ") : QStringLiteral("Pin ")) + title);
            star->setToolTip(star->accessibleName());
            // A star can be reached with Tab, but a click on it leaves the focus in the search
            // field.
            star->setFocusPolicy(Qt::TabFocus);
            QPalette sp = star->palette();
            sp.setColor(QPalette::ButtonText, pinned ? brandOrange() : secondary);
            star->setPalette(sp);
            // Copied for the click handler, which runs after the groups passed in are gone.
            const std::string path = item.path;
            connect(star, &QToolButton::clicked, this, [this, path] { tool_.togglePin(path); });
            row->addWidget(star);
            auto* name = new ElidedLabel(title, column);
            name->setFont(calloutFont(font()));
            row->addWidget(name, 1);
            row->addSpacing(8);
            QLabel* keys = sheetLabel(QString::fromStdString(item.keys), column);
            QFont keyFont = font();
            keyFont.setWeight(QFont::DemiBold);
            keys->setFont(keyFont);
            setSheetSecondary(keys);
            row->addWidget(keys);
            rows->addLayout(row);
        }
        rows->addStretch(1);
        columns->addWidget(column);
    }
    // The old label belongs to the old grid, so the pointer is reset before that grid goes.
    noMatches_ = nullptr;
    if (groups.empty()) {
        noMatches_ = sheetLabel(noMatchesText(), grid);
        setSheetSecondary(noMatches_);
        outer->addWidget(noMatches_);
    }
    outer->addStretch(1);
    delete scroll_->takeWidget();
    scroll_->setWidget(grid);
    // Repeated here because setWidget() turns the background fill on.
    grid->setAutoFillBackground(false); // the card shows through, translucent or not
    grid_ = grid;
}

// Looks the labels up by object name, so the name given in rebuildGrid() has to match; before the
// first grid the list is empty.
QList<QLabel*> ShortcutsSheetWindow::headings() const {
    return grid_ ? grid_->findChildren<QLabel*>(QStringLiteral("sheetHeading")) : QList<QLabel*>{};
}

QList<QToolButton*> ShortcutsSheetWindow::stars() const {
    return grid_ ? grid_->findChildren<QToolButton*>(QStringLiteral("sheetStar")) : QList<QToolButton*>{};
}

// An opaque window first fills its whole rectangle, as its corners cannot show what lies behind;
// the rounded shape and its thin outline then go on top.
void ShortcutsSheetWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the box is moved in by half a pixel: 820 by 560
    // becomes 0.5 to 819.5 by 0.5 to 559.5, and the outline stays inside the window.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    QColor fill = palette().color(QPalette::Window);
    if (translucent_) fill.setAlphaF(0.97); // no blur on X11: the windows behind barely show
    else painter.fillRect(rect(), fill);
    painter.fillPath(shape, fill);
    QColor stroke = palette().color(QPalette::WindowText);
    stroke.setAlphaF(0.1);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(shape);
}

void ShortcutsSheetWindow::keyPressEvent(QKeyEvent* event) {
    // QLineEdit leaves Esc unhandled, so the key also arrives here from the search field. The
    // default argument hands the focus back to the app.
    if (event->key() == Qt::Key_Escape) {
        tool_.hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Closes a sticky sheet when it loses the focus it had. Activation first sets wasActive_; the next
// change to inactive clears it and hides the sheet. A sheet still held open by the hot key is not
// sticky, so it stays.
void ShortcutsSheetWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        wasActive_ = true;
    } else if (wasActive_ && tool_.sticky() && isVisible()) {
        // The focus went elsewhere: a click in another app, or another window raised.
        wasActive_ = false;
        // The user has already chosen another window, so the focus is not handed back.
        tool_.hide(false);
    }
}

} // namespace tocka
