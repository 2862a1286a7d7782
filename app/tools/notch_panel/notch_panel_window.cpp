/*
 * Builds the panel's rows once in the constructor; afterwards they are filled, shown or hidden
 * from the controller's state. Model and settings changes lead to refresh(), which compares the
 * fitting size before and after and emits contentResized() when it differs, so the window can be
 * placed again. The clock runs on a timer that present() starts through refreshTime() and
 * hideEvent() stops. The window declines the keyboard until a press in the note calls
 * takeKeyboard(), and hiding it brings that refusal back.
 */
#include "app/tools/notch_panel/notch_panel_window.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWindow>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/elided_label.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/focus_timer_starting.h"
#include "app/tools/keep_awake/keep_awake_controller.h"
#include "app/tools/notch_panel/notch_panel_controller.h"
#include "core/notch/now_playing.h"
#include "platform/linux/x11_panel_window.h"
#include "platform/linux/x11_window_hints.h"

namespace tocka {

namespace {

constexpr int kNotchPadding = 14;
constexpr int kNotchSpacing = 10;
// Used by both the painted box and the window mask, which have to follow the same curve.
constexpr double kNotchCorner = 16;
constexpr int kNotchIconSize = 16;
// The longest accessible name a clipboard row carries; its label keeps the whole text.
constexpr int kNotchRowNameLimit = 500;

// A line in the text colour at 15% opacity, so it suits light and dark palettes alike. With the
// Plain shadow a frame draws in WindowText, which is why that role is the one changed.
QFrame* notchDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

QLabel* notchHeading(const QString& text, QWidget* parent) {
    QLabel* label = makePlainLabel(text, parent);
    QFont f = captionFont(label->font());
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    label->setPalette(p);
    return label;
}

void notchSecondary(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, secondaryTextColor(p));
    label->setPalette(p);
}

// A clipboard row: the text on one line, cut short; pressing it copies the whole text.
class NotchClipboardRow final : public QPushButton {
public:
    NotchClipboardRow(const QString& text, QWidget* parent) : QPushButton(parent) {
        setFlat(true);
        setToolTip(QStringLiteral("Copy"));
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 2, 4, 2);
        label_ = new ElidedLabel(text, this);
        label_->setFont(calloutFont(label_->font()));
        // The label covers nearly the whole button; letting mouse events pass through it makes
        // hovering and pressing reach the button.
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label_);
        setAccessibleName(label_->fullText().left(kNotchRowNameLimit));
        setAccessibleDescription(QStringLiteral("Copy"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // A line of the label's font with room above and below, whatever the style pads.
    QSize sizeHint() const override { return {100, QFontMetrics(label_->font()).height() + 8}; }
    // The minimum equals the hint, so the button's own hint, worked out from its empty text, has
    // no say in the row's height.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    ElidedLabel* label_;
};

} // namespace

// The compositor is asked about once, here, because a translucent background has to be chosen
// before the native window exists. One that starts or stops later does not change how this window
// draws its corners.
NotchPanelWindow::NotchPanelWindow(NotchPanelController& controller)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      controller_(controller), translucent_(controller.compositorRunning()) {
    setObjectName(QStringLiteral("tockaNotchPanel"));
    setWindowTitle(QStringLiteral("tocka panel"));
    setAccessibleName(QStringLiteral("tocka panel"));
    // Showing the panel does not activate it, so the window being typed in keeps the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kNotchPadding, kNotchPadding, kNotchPadding, kNotchPadding);
    column->setSpacing(kNotchSpacing);
    // Keeps the layout from imposing its own minimum size on the window; the height comes from
    // fittingSize() instead.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    // 1. Time, date and mode.
    auto* top = new QHBoxLayout;
    auto* clock = new QVBoxLayout;
    clock->setSpacing(0);
    time_ = makePlainLabel(QString(), this);
    QFont timeFont = time_->font();
    timeFont.setPixelSize(22);
    timeFont.setWeight(QFont::DemiBold);
    time_->setFont(timeFont);
    date_ = makePlainLabel(QString(), this);
    date_->setFont(captionFont(date_->font()));
    notchSecondary(date_);
    clock->addWidget(time_);
    clock->addWidget(date_);
    top->addLayout(clock);
    top->addStretch(1);
    modeIcon_ = new QLabel(this);
    modeIcon_->setFixedSize(kNotchIconSize, kNotchIconSize);
    mode_ = makePlainLabel(QString(), this);
    mode_->setFont(calloutFont(mode_->font()));
    top->addWidget(modeIcon_, 0, Qt::AlignTop);
    top->addWidget(mode_, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(notchDivider(this));

    // 2. Keep awake.
    auto* awake = new QHBoxLayout;
    cupIcon_ = new QLabel(this);
    cupIcon_->setFixedSize(kNotchIconSize, kNotchIconSize);
    KeepAwakeController* keep = &controller_.keepAwake();
    Binding<bool> held;
    // On exactly while a session exists. The panel stores no state of its own, so a session
    // started or ended elsewhere shows here as well.
    held.get = [keep] { return keep->session().has_value(); };
    // The session's length is read from the settings at the moment of the press, not when the
    // panel is built.
    held.set = [keep](const bool& on) {
        if (on)
            keep->startSession(keep->settings.value().hotkeyDuration);
        else
            keep->endSession();
    };
    // Tied to the context object: when that is destroyed Qt drops the connection, and refresh is
    // not called on a dead switch.
    held.observe = [keep](QObject* context, std::function<void()> refresh) {
        QObject::connect(keep, &KeepAwakeController::changed, context, [refresh] { refresh(); });
    };
    keepAwake_ = new Toggle(QStringLiteral("Keep awake"), held, this);
    // Clickable without taking focus, so using the switch leaves the cursor in the note if it is
    // there. The focus button and the clipboard rows do the same.
    keepAwake_->setFocusPolicy(Qt::NoFocus);
    keepAwakeStatus_ = makePlainLabel(QString(), this);
    keepAwakeStatus_->setFont(captionFont(keepAwakeStatus_->font()));
    notchSecondary(keepAwakeStatus_);
    awake->addWidget(cupIcon_);
    awake->addWidget(keepAwake_);
    awake->addStretch(1);
    awake->addWidget(keepAwakeStatus_);
    column->addLayout(awake);
    // Changes to keep-awake update this one row, without the full refresh() and its size check.
    connect(keep, &KeepAwakeController::changed, this, &NotchPanelWindow::refreshKeepAwake);

    // 3. Focus timer.
    focusRow_ = new QWidget(this);
    auto* focusLayout = new QHBoxLayout(focusRow_);
    focusLayout->setContentsMargins(0, 0, 0, 0);
    auto* focus = new QPushButton(SymbolIcon::icon("timer", palette().color(QPalette::ButtonText)), QStringLiteral("Focus for 25 min"), focusRow_);
    focus->setFocusPolicy(Qt::NoFocus);
    // The timer is looked up at the press and may be gone by then; the panel closes either way.
    connect(focus, &QPushButton::clicked, this, [this] {
        if (FocusTimerStarting* timer = controller_.focusTimer()) timer->startSession(25);
        controller_.hide();
    });
    focusLayout->addWidget(focus);
    focusLayout->addStretch(1);
    column->addWidget(focusRow_);

    // 4. Now playing.
    nowPlayingRow_ = new QWidget(this);
    auto* playing = new QVBoxLayout(nowPlayingRow_);
    playing->setContentsMargins(0, 0, 0, 0);
    playing->setSpacing(kNotchSpacing);
    // The line belongs to the row, so hiding the row takes its divider away too. The clipboard and
    // note rows are built the same way.
    playing->addWidget(notchDivider(nowPlayingRow_));
    auto* track = new QHBoxLayout;
    auto* note = new QLabel(nowPlayingRow_);
    note->setFixedSize(kNotchIconSize, kNotchIconSize);
    note->setPixmap(SymbolIcon::icon("music.note", palette().color(QPalette::WindowText)).pixmap(kNotchIconSize, kNotchIconSize));
    nowPlaying_ = new ElidedLabel(QString(), nowPlayingRow_);
    nowPlaying_->setFont(calloutFont(nowPlaying_->font()));
    track->addWidget(note);
    track->addWidget(nowPlaying_, 1);
    playing->addLayout(track);
    column->addWidget(nowPlayingRow_);

    // 5. Clipboard.
    clipboardRow_ = new QWidget(this);
    auto* clip = new QVBoxLayout(clipboardRow_);
    clip->setContentsMargins(0, 0, 0, 0);
    clip->setSpacing(kNotchSpacing);
    clip->addWidget(notchDivider(clipboardRow_));
    auto* clipInner = new QVBoxLayout;
    clipInner->setSpacing(4);
    clipInner->addWidget(notchHeading(QStringLiteral("Clipboard"), clipboardRow_));
    // Holds the text rows alone, apart from the heading, so rebuildClipboard() can empty it
    // completely.
    clipboardItems_ = new QVBoxLayout;
    clipboardItems_->setSpacing(2);
    clipInner->addLayout(clipboardItems_);
    clip->addLayout(clipInner);
    column->addWidget(clipboardRow_);

    // 6. Quick note.
    noteRow_ = new QWidget(this);
    auto* noteLayout = new QVBoxLayout(noteRow_);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(kNotchSpacing);
    noteLayout->addWidget(notchDivider(noteRow_));
    auto* noteInner = new QVBoxLayout;
    noteInner->setSpacing(4);
    noteInner->addWidget(notchHeading(QStringLiteral("Quick note"), noteRow_));
    note_ = new QPlainTextEdit(noteRow_);
    note_->setAccessibleName(QStringLiteral("Quick note"));
    note_->setFont(calloutFont(note_->font()));
    // Fixed, so the panel does not grow with the note; longer text scrolls inside.
    note_->setFixedHeight(60);
    note_->setFrameShape(QFrame::NoFrame);
    // Tab moves the focus on instead of typing a tab character.
    note_->setTabChangesFocus(true);
    {
        QPalette p = note_->palette();
        QColor fill = p.color(QPalette::WindowText);
        fill.setAlphaF(0.05);
        p.setColor(QPalette::Base, fill);
        note_->setPalette(p);
        note_->viewport()->setAutoFillBackground(false);
        note_->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 6px; }"));
    }
    // Filled before textChanged is connected, so loading the stored note does not count as an
    // edit.
    note_->setPlainText(QString::fromStdString(controller_.settings.value().note));
    // Mouse presses in a text edit arrive at its viewport, not at the edit itself, so the filter
    // has to sit there.
    note_->viewport()->installEventFilter(this);
    connect(note_, &QPlainTextEdit::textChanged, this, [this] {
        const std::string text = note_->toPlainText().toStdString();
        // Writes only a real difference, so text that refresh() puts in from the settings is not
        // written straight back to them.
        if (text != controller_.settings.value().note) controller_.settings.update([&](NotchPanelSettings& s) { s.note = text; });
    });
    noteInner->addWidget(note_);
    noteLayout->addLayout(noteInner);
    column->addWidget(noteRow_);

    connect(&controller_, &NotchPanelController::modelChanged, this, &NotchPanelWindow::refresh);
    controller_.settings.subscribe(this, [this](const NotchPanelSettings&) {
        // Queued, so refresh() runs after the settings change has finished and not in the middle
        // of it. Typing in the note comes through here too, as each edit updates the settings.
        QMetaObject::invokeMethod(this, &NotchPanelWindow::refresh, Qt::QueuedConnection);
    });

    // Single shot, because refreshTime() works out a new wait on each run.
    minuteTimer_.setSingleShot(true);
    connect(&minuteTimer_, &QTimer::timeout, this, &NotchPanelWindow::refreshTime);
    // Sets the rows before the window is first shown. The time and date stay empty until present()
    // fills them.
    refresh();
}

// Activating the layout first makes rows that were just shown, hidden or rebuilt count. Where the
// height depends on the width it is asked for at 320, otherwise the size hint serves. The result
// does not go below the layout's minimum: a hint of 180 with a minimum of 200 gives 320 by 200.
QSize NotchPanelWindow::fittingSize() {
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height();
    return {kWidth, std::max(height, layout()->minimumSize().height())};
}

void NotchPanelWindow::present(bool fade) {
    refreshTime();
    // An earlier fade left running would keep changing the opacity against this call. Stopping it
    // also has it deleted, and the QPointer then clears itself.
    if (fade_) fade_->stop();
    // Set before show(), so a fading panel does not flash at full strength first. Without a fade
    // it returns to 1.0, which matters when an earlier fade was stopped halfway.
    setWindowOpacity(fade ? 0.0 : 1.0);
    QWidget::show();
    // The native window is sure to exist only once the widget has been shown, so the states are
    // set after show().
    if (QWindow* w = windowHandle()) setX11PanelStates(w, true);
    raise();
    if (!fade) return;
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(kFadeMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    fade_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NotchPanelWindow::refresh() {
    const NotchPanelSettings value = controller_.settings.value();
    // Measured before any row changes, for the comparison at the end.
    const QSize before = fittingSize();

    const std::optional<QString>& mode = controller_.mode();
    const std::string title = NowPlaying::modeTitle(mode ? std::optional<std::string>(mode->toStdString()) : std::nullopt);
    QString modeText = QString::fromStdString(title);
    // Control and format characters, such as a line break or a direction override, become spaces,
    // so a mode's name cannot break or reorder the line.
    for (QChar& c : modeText)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char(' ');
    // At most 150 pixels of the title are drawn; the accessible name keeps up to 500 characters of
    // it.
    mode_->setText(QFontMetrics(mode_->font()).elidedText(modeText, Qt::ElideRight, 150));
    mode_->setAccessibleName(modeText.left(kNotchRowNameLimit));
    QPalette p = palette();
    // Without a mode the title and its icon take the secondary colour.
    p.setColor(QPalette::WindowText, mode ? p.color(QPalette::WindowText) : secondaryTextColor(p));
    mode_->setPalette(p);
    modeIcon_->setPixmap(SymbolIcon::icon("circle.hexagongrid", p.color(QPalette::WindowText))
                             .pixmap(kNotchIconSize, kNotchIconSize));

    refreshKeepAwake();
    // A hidden row takes no room in the layout, so this can change the fitting size.
    focusRow_->setVisible(controller_.focusTimer() != nullptr);

    const std::optional<QString>& track = controller_.nowPlaying();
    nowPlayingRow_->setVisible(track.has_value());
    nowPlaying_->setText(track.value_or(QString()));

    rebuildClipboard();
    noteRow_->setVisible(value.showNote);
    const QString stored = QString::fromStdString(value.note);
    // Setting the text moves the cursor to the start and drops the undo history, so it is skipped
    // when the note already shows the stored text, as it does after ordinary typing.
    if (note_->toPlainText() != stored) note_->setPlainText(stored);

    if (fittingSize() != before) emit contentResized();
}

void NotchPanelWindow::rebuildClipboard() {
    const std::vector<QString>& texts = controller_.clipboard();
    QString joined;
    // A null character ends each text, so "ab", "c" and "a", "bc" stay different; without it both
    // would join to "abc" and the rows would not be rebuilt.
    for (const QString& text : texts) joined += text + QChar(0);
    clipboardRow_->setVisible(!texts.empty());
    // Keeps the present rows when nothing changed. The row count has to agree as well, since a
    // text that itself holds a null character could join to the same string as two texts.
    if (joined == shownTexts_ && clipboardItems_->count() == int(texts.size())) return;
    shownTexts_ = joined;
    // takeAt() hands the item over, and deleting an item does not delete its widget, so both are
    // deleted here.
    while (QLayoutItem* item = clipboardItems_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& text : texts) {
        auto* row = new NotchClipboardRow(text, clipboardRow_);
        row->setFocusPolicy(Qt::NoFocus);
        // The text is captured by value, so the row does not depend on the controller's list
        // staying as it is.
        connect(row, &QPushButton::clicked, this, [this, text] {
            controller_.copyText(text);
            controller_.hide();
        });
        clipboardItems_->addWidget(row);
    }
}

// Used by refresh() and by the keep-awake signal. The switch is told to read its binding again
// rather than being given a value, so a refresh cannot start or end a session.
void NotchPanelWindow::refreshKeepAwake() {
    KeepAwakeController& keep = controller_.keepAwake();
    cupIcon_->setPixmap(SymbolIcon::icon(keep.reason() ? "cup.and.saucer.fill" : "cup.and.saucer", palette().color(QPalette::WindowText))
                            .pixmap(kNotchIconSize, kNotchIconSize));
    keepAwake_->refresh();
    keepAwakeStatus_->setText(keep.statusText());
}

void NotchPanelWindow::refreshTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    // Hours and minutes: some locales' short format carries seconds too.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Takes out the seconds with the separator before them: "HH:mm:ss" becomes "HH:mm", and
    // "h:mm:ss AP" becomes "h:mm AP".
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    time_->setText(locale.toString(now.time(), format));
    date_->setText(locale.toString(now.date(), QStringLiteral("dddd d MMM")));
    // Again at the next minute boundary.
    const int msIntoMinute = now.time().second() * 1000 + now.time().msec();
    // The extra 50 ms make sure the minute has turned when the timer fires. At 12:34:56.200 the
    // wait is 60000 - 56200 + 50 = 3850 ms.
    minuteTimer_.start(60000 - msIntoMinute + 50);
}

// The refusal of focus is lifted first, since a window manager need not give the keyboard to a
// window that declines it. Activation is then asked for through Qt and through X11, and last the
// note gets the focus inside the window. Without a native window nothing happens.
void NotchPanelWindow::takeKeyboard() {
    QWindow* w = windowHandle();
    if (!w) return;
    w->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    activateWindow();
    X11WindowHints::takeKeyboard(quint32(winId()));
    note_->setFocus(Qt::MouseFocusReason);
}

// Only watches the press and lets it through, so the note still puts its cursor where the click
// landed.
bool NotchPanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == note_->viewport() && event->type() == QEvent::MouseButtonPress) takeKeyboard();
    return QWidget::eventFilter(watched, event);
}

void NotchPanelWindow::hideEvent(QHideEvent* event) {
    // Shown again, it leaves the keyboard where it is until the note is clicked.
    if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    // No ticks while hidden; present() sets the time afresh and starts the timer again.
    minuteTimer_.stop();
    QWidget::hideEvent(event);
}

void NotchPanelWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        controller_.hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Without translucency the corners cannot be see-through, so they are cut off with a mask, made
// again at each size because it is fixed to the rectangle it was built from.
void NotchPanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!translucent_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kNotchCorner, kNotchCorner);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

void NotchPanelWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in by half a pixel, so the one-pixel outline falls on whole pixels and is not cut at
    // the window's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.10);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(box, kNotchCorner, kNotchCorner);
}

} // namespace tocka
