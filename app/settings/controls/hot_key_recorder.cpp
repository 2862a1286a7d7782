/*
 * Records a key combination into a bound setting through a button that grabs the keyboard. A click
 * starts recording; eventFilter then takes the button's key events and passes presses to
 * handleKey, which stores a usable combination or gives up on Escape. recording_ is the state they
 * share: it decides whether keys are intercepted and which text refresh shows. Recording ends
 * through stopRecording, which releases the keyboard and removes the window's event filter.
 */
#include "app/settings/controls/hot_key_recorder.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "core/keys/key_codes.h"

namespace tocka {

namespace {

// handleKey compares the converted key code with this; a match ends recording before anything is
// stored, so the old hotkey stays.
constexpr std::uint16_t kMacEscape = 53;

} // namespace

HotKeyRecorder::HotKeyRecorder(Binding<std::optional<HotKeySpec>> spec, const QString& name, Refusal refusal,
                               QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), refusal_(std::move(refusal)) {
    button_ = new QPushButton(this);
    button_->setMinimumWidth(kMinimumButtonWidth);
    button_->setAccessibleName(name);
    button_->setFocusPolicy(Qt::StrongFocus);
    button_->installEventFilter(this);

    clear_ = new QToolButton(this);
    clear_->setIcon(SymbolIcon::icon("xmark.circle.fill"));
    clear_->setAutoRaise(true);
    clear_->setAccessibleName(QStringLiteral("Clear hotkey"));
    clear_->setToolTip(QStringLiteral("Clear hotkey"));

    refusalText_ = new NoteText({}, this, NoteText::Tone::warning);
    refusalText_->setAccessibleName(name + QStringLiteral(" problem"));
    refusalText_->hide();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(button_);
    row->addWidget(clear_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(row);
    column->addWidget(refusalText_, 0, Qt::AlignRight);

    connect(button_, &QPushButton::clicked, this, &HotKeyRecorder::toggleRecording);
    connect(clear_, &QToolButton::clicked, this, &HotKeyRecorder::clear);
    // The observer covers later changes and may be missing; the direct refresh fills in the first
    // texts either way.
    if (spec_.observe) spec_.observe(this, [this] { refresh(); });
    refresh();
}

// Runs while the child widgets and members still exist, which stopRecording needs to release the
// keyboard and refresh the texts.
HotKeyRecorder::~HotKeyRecorder() { stopRecording(); }

void HotKeyRecorder::refresh() {
    const std::optional<HotKeySpec> spec = spec_.get();
    if (recording_) button_->setText(QStringLiteral("Press keys…"));
    else if (spec) button_->setText(escapedMnemonic(QString::fromStdString(spec->display)));
    else button_->setText(QStringLiteral("Record hotkey"));
    clear_->setVisible(spec.has_value());
    const std::optional<QString> refused = refusal_ ? refusal_() : std::nullopt;
    refusalText_->setText(refused.value_or(QString()));
    // The name says what the line is; the reason a sighted user reads is its description.
    refusalText_->setAccessibleDescription(refused.value_or(QString()));
    refusalText_->setVisible(refused.has_value() && !refused->isEmpty());
}

void HotKeyRecorder::toggleRecording() {
    if (recording_) stopRecording();
    else startRecording();
}

void HotKeyRecorder::startRecording() {
    if (recording_) return;
    recording_ = true;
    button_->setFocus(Qt::OtherFocusReason);
    button_->grabKeyboard();
    // The window is remembered so that stopRecording takes the filter off the same one it was put
    // on, even if the recorder has been moved to another since.
    watchedWindow_ = window();
    if (watchedWindow_) watchedWindow_->installEventFilter(this);
    refresh();
}

void HotKeyRecorder::stopRecording() {
    // The window, focus, hide and destructor paths can follow one another, so a second stop does
    // nothing.
    if (!recording_) return;
    recording_ = false;
    button_->releaseKeyboard();
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = nullptr;
    refresh();
}

void HotKeyRecorder::clear() {
    spec_.set(std::nullopt);
    refresh();
}

// Returns true while recording goes on and false once it has ended. A key press that yields no
// spec changes nothing and leaves the recorder waiting for the next one.
bool HotKeyRecorder::handleKey(std::uint8_t xKeycode, std::uint16_t x11State) {
    if (KeyCodes::macFromXKeycode(xKeycode) == kMacEscape) {
        stopRecording();
        return false;
    }
    const std::optional<HotKeySpec> spec = HotKeySpec::fromEvent(xKeycode, x11State);
    if (!spec) return true;
    // Stored before stopping, so the refresh inside stopRecording already reads the new hotkey.
    spec_.set(spec);
    stopRecording();
    return false;
}

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && watched != button_) {
        switch (event->type()) {
        case QEvent::WindowDeactivate:
        case QEvent::Close:
        case QEvent::Hide:
            stopRecording();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == button_ && recording_) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Every key goes to the recorder while it records: no shortcut of the window fires.
            event->accept();
            return true;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // On X11 the native scan code is the X keycode and the native modifiers are the
            // event's state mask. Repeats of a held key are swallowed without being recorded.
            if (!key->isAutoRepeat()) handleKey(std::uint8_t(key->nativeScanCode()), std::uint16_t(key->nativeModifiers()));
            return true;
        }
        case QEvent::KeyRelease:
            return true;
        case QEvent::FocusOut:
            // Focus moved to another control of the window; leaving the window is a deactivation.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) stopRecording();
            return false;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The recorder can be hidden while its window stays open, for example with the page it is on, and
// the window's event filter would not notice that.
void HotKeyRecorder::hideEvent(QHideEvent* event) {
    stopRecording();
    QWidget::hideEvent(event);
}

} // namespace tocka
