/*
 * Runs one hold-to-talk prompt at a time, from key press to inserted text. beginListening() starts
 * a session, pollHotKeyRelease() watches for the key to come up, finishListening() asks for the
 * final words, and finishAndInsert() ends the session and passes them through
 * typeWhenModifiersUp() to insert(). session_ is set for that whole stretch up to
 * finishAndInsert() and blocks a second prompt. The decoder cache outlives single prompts and is
 * emptied by an idle timer that runs only between them. Changes of state reach the HUD through
 * updateHud() and other listeners through changed().
 */
#include "app/tools/voice_prompt/voice_prompt_tool.h"

#include <algorithm>

#include <QGuiApplication>

#include "app/click/context_monitor.h"
#include "app/keys/keyboard_support.h"
#include "app/keys/keyboard_tap.h"
#include "app/shell/app_services.h"
#include "app/shell/hot_key_center.h"
#include "app/shell/permissions.h"
#include "app/tools/ai/menu_target.h"
#include "app/tools/voice_prompt/voice_hud.h"
#include "app/tools/voice_prompt/voice_prompt_pane.h"
#include "app/tools/voice_prompt/voice_session.h"
#include "core/keys/key_codes.h"
#include "core/voice/voice_prompt.h"
#include "platform/linux/espeak_speller.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/x11_held_keys.h"
#include "platform/ports/audio_capture.h"
#include "platform/ports/held_keys.h"
#include "platform/ports/synthetic_keys.h"

namespace tocka {

namespace {

// The first variable that is set and not empty wins: an empty LC_ALL with LANG=de_DE.UTF-8 gives
// the latter. With none set the result is C, which localeRefusal() accepts.
QString voicePromptDesktopLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value;
    }
    return QStringLiteral("C");
}

} // namespace

VoicePromptTool& VoicePromptTool::shared() {
    static VoicePromptTool* tool = [] {
        // The entries are matched to the fields of Services by position. The three availability
        // functions have the same type, so swapping them would still compile. Each port is made
        // inside its function, on first use, and kept for the life of the process.
        auto* made = new VoicePromptTool(Services{
            []() -> HotKeyCenter& { return HotKeyCenter::shared(); },
            []() -> HeldKeys& {
                static X11HeldKeys* keys = new X11HeldKeys;
                return *keys;
            },
            []() -> AudioCapture& {
                static PulseAudioCapture* audio = new PulseAudioCapture;
                return *audio;
            },
            []() -> SpeechRecognizer& {
                // The words are wanted the moment the key is let go: no second pass at the end.
                static PocketsphinxRecognizer* recognizer = new PocketsphinxRecognizer(
                    Permissions::kSpeechModelFolder, PocketsphinxRecognizer::Passes::firstOnly);
                return *recognizer;
            },
            []() -> KeyboardSupport& { return KeyboardSupport::shared(); },
            [] { return KeyboardTap::shared().secureInputActive(); },
            [] { return Permissions::microphone(); },
            [] { return Permissions::speechModel(); },
            [] { return Permissions::syntheticInput(); },
            [] { return voicePromptDesktopLocale(); },
            [](bool active) {
                AppServices::shared().contextMonitor().setOwnMicrophoneActive(ContextMonitor::MicrophoneUser::voicePrompt,
                                                                              active);
            },
            &Clock::system(),
            true,
            []() -> PhoneticSpeller* {
                static EspeakSpeller* speller = new EspeakSpeller;
                return speller;
            },
        });
        QPointer<VoicePromptTool> weak(made);
        MenuTarget::shared().setAction(MenuTarget::Action::toggleVoice, [weak] {
            if (weak) weak->setEnabled(!weak->settings.value().enabled);
        });
        return made;
    }();
    return *tool;
}

std::optional<QString> VoicePromptTool::localeRefusal(const QString& locale) {
    // Encoding and variant are cut off before comparing: en_GB.UTF-8 becomes en_GB and passes,
    // while de_DE@euro becomes de_DE and is refused. The separator in the prefix test matters, as
    // a bare "en" prefix would also let in other codes that start with those letters.
    QString language = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (language.isEmpty() || language == QLatin1String("C") || language == QLatin1String("POSIX") ||
        language == QLatin1String("en") || language.startsWith(QLatin1String("en_")) ||
        language.startsWith(QLatin1String("en-")))
        return std::nullopt;
    return QStringLiteral("Voice to Prompt understands English only, and this desktop's language is \"%1\". "
                          "tocka never sends audio off this computer.")
        .arg(language.left(40));
}

VoicePromptTool::VoicePromptTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Voice to Prompt", "mic.badge.plus",
                 "Hold a hotkey and talk; the text is typed into the frontmost app.", ToolCategory::ai}),
      settings(kID, VoicePromptSettings{}, std::move(store)), services_(std::move(services)) {
    if (!services_.clock) services_.clock = &Clock::system();
    releaseTimer_.setTimerType(Qt::PreciseTimer);
    releaseTimer_.setInterval(kPollMs);
    connect(&releaseTimer_, &QTimer::timeout, this, [this] { pollHotKeyRelease(); });
    messageTimer_.setSingleShot(true);
    connect(&messageTimer_, &QTimer::timeout, this, [this] { hideHud(); });
    // At least 1 ms, because a zero interval would fire on every turn of the event loop.
    idleTimer_.setInterval(std::max(services_.idleCheckMs, 1));
    connect(&idleTimer_, &QTimer::timeout, this, [this] { checkIdle(); });
    // The vocabulary is taught to a loaded decoder once the typing has paused.
    vocabularyTimer_.setSingleShot(true);
    vocabularyTimer_.setInterval(700);
    connect(&vocabularyTimer_, &QTimer::timeout, this, [this] {
        if (decoders_) decoders_->setVocabulary(VoicePrompt::parseVocabulary(settings.value().vocabulary));
    });
    // Queued, so listeners run after the settings update has returned and not inside it. Starting
    // the timer again restarts its 700 ms, so a run of quick edits teaches the vocabulary once,
    // after the last of them.
    settings.subscribe(this, [this](const VoicePromptSettings&) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (decoders_) vocabularyTimer_.start();
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

// The session goes first because its decoder function holds a plain pointer to the cache. The HUD
// is a window without a parent, so nothing else here would delete it.
VoicePromptTool::~VoicePromptTool() {
    session_.reset();
    decoders_.reset();
    delete hudWindow_.data();
}

void VoicePromptTool::start() {
    if (started_) return;
    started_ = true;
    settings.subscribe(this, [this](const VoicePromptSettings& value) {
        const std::optional<HotKeySpec> wanted = value.enabled ? value.hotKey : std::nullopt;
        // registered_ has two levels: the outer one is empty until the first registration, the
        // inner one is empty when no key was wanted. Comparing them keeps changes to other
        // settings, such as the vocabulary, from registering the key again.
        if (registered_ && *registered_ == wanted) return;
        QMetaObject::invokeMethod(this, [this] { registerHotKey(); }, Qt::QueuedConnection);
    });
    registerHotKey();
    // A refusal here skips only the early load. The setting stays on, and beginListening() checks
    // the microphone and the model again at each press.
    if (settings.value().enabled && !switchOnRefusal()) {
        decoders().preload();
        startIdle();
    }
}

QWidget* VoicePromptTool::makeSettingsPane() { return new VoicePromptPane(*this); }

QList<QAction*> VoicePromptTool::menuItems() {
    return {MenuTarget::shared().makeItem(QString::fromStdString(title()), settings.value().enabled,
                                          MenuTarget::Action::toggleVoice)};
}

std::optional<QString> VoicePromptTool::switchOnRefusal() const {
    if (const Availability mic = services_.microphone(); !mic) return mic.reason;
    if (const Availability model = services_.speechModel(); !model) return model.reason;
    return localeRefusal(services_.locale ? services_.locale() : QStringLiteral("C"));
}

// This and the two getters below ask only a cache that already exists, so showing the pane does
// not create one.
bool VoicePromptTool::decoderLoaded() const { return decoders_ && decoders_->loaded(); }

std::vector<std::string> VoicePromptTool::termsNotAdded() const {
    return decoders_ ? decoders_->termsNotAdded() : std::vector<std::string>{};
}

QString VoicePromptTool::spellerProblem() const {
    return decoders_ ? QString::fromStdString(decoders_->spellerProblem()) : QString();
}

VoiceDecoderCache& VoicePromptTool::decoders() {
    if (!decoders_) {
        decoders_ = std::make_unique<VoiceDecoderCache>(services_.recognizer(), "en-US",
                                                         services_.speller ? services_.speller() : nullptr);
        // Set before the cache is handed out, so a caller's first preload() or get() comes after
        // the vocabulary is known.
        decoders_->setVocabulary(VoicePrompt::parseVocabulary(settings.value().vocabulary));
        // Called on the adding thread, which the cache joins before it (and this tool) goes.
        decoders_->setOnVocabularyChecked(
            [this] { QMetaObject::invokeMethod(this, [this] { emit changed(); }, Qt::QueuedConnection); });
    }
    return *decoders_;
}

void VoicePromptTool::startIdle() {
    idleSince_ = services_.clock->uptime();
    idleTimer_.start();
}

void VoicePromptTool::checkIdle() {
    if (session_ || !idleSince_) return;
    // uptime() is in seconds and kIdleMs in milliseconds. With a check every 30 seconds, the
    // release can come up to about 30 seconds after the limit is reached.
    if (services_.clock->uptime() - *idleSince_ < VoiceDecoderCache::kIdleMs / 1000.0) return;
    if (decoders_) decoders_->release();
    if (decoders_ && decoders_->loaded()) return; // still teaching it words: tried at the next check
    idleTimer_.stop();
    idleSince_.reset();
    emit changed();
}

void VoicePromptTool::setEnabled(bool on) {
    // The setting is cleared first because registerHotKey() reads it to decide that no key is
    // wanted. The session is then dropped before the decoder it uses is released.
    if (!on) {
        settings.update([](VoicePromptSettings& s) { s.enabled = false; });
        registerHotKey();
        stopListening();
        idleTimer_.stop();
        idleSince_.reset();
        if (decoders_) decoders_->release();
        emit changed();
        return;
    }
    // Assigned on each switch-on, so a successful try also clears the reason left by an earlier
    // one. On refusal the setting is written as false, which puts the switch back to off.
    problem_ = switchOnRefusal();
    const bool granted = !problem_;
    settings.update([granted](VoicePromptSettings& s) { s.enabled = granted; });
    registerHotKey();
    if (granted) {
        decoders().preload();
        startIdle();
    }
    emit changed();
}

void VoicePromptTool::registerHotKey() {
    const VoicePromptSettings& value = settings.value();
    const std::optional<HotKeySpec> spec = value.enabled ? value.hotKey : std::nullopt;
    // Recorded before the call, so the settings subscriber in start() can tell that this key has
    // been dealt with.
    registered_ = spec;
    QPointer<VoicePromptTool> self(this);
    services_.hotKeys().registerHotKey(kTalkHotKeyID, spec, [self] {
        if (self) self->beginListening();
    });
}

std::optional<QString> VoicePromptTool::hotKeyRefusal() const {
    if (!settings.value().enabled || !settings.value().hotKey) return std::nullopt;
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(kTalkHotKeyID);
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

void VoicePromptTool::beginListening() {
    const VoicePromptSettings value = settings.value();
    // session_ is still set while the last words are being worked out, so a press during
    // "Inserting…" is ignored too.
    if (!value.enabled || session_ || !value.hotKey) return;
    if (const Availability mic = services_.microphone(); !mic) return showMessage(mic.reason);
    if (const Availability model = services_.speechModel(); !model) return showMessage(model.reason);

    // The session keeps this plain pointer. It stays valid because the cache object is destroyed
    // only in the destructor, after the session; release() does not replace it.
    VoiceDecoderCache* decoders = &this->decoders();
    // An edit made within the last 700 ms may still be waiting on vocabularyTimer_, so the current
    // words are handed over now.
    decoders->setVocabulary(VoicePrompt::parseVocabulary(value.vocabulary));
    auto session = std::make_unique<VoiceSession>(services_.audio(), [decoders] { return decoders->get(); });
    QPointer<VoicePromptTool> self(this);
    session->onPartial = [self](const QString& text) {
        if (!self) return;
        self->hud_.text = text;
        self->updateHud();
    };
    // The session is kept local until it has started. On failure session_ stays empty, the idle
    // timer keeps running, and the next press can try again.
    if (const std::optional<QString> failed = session->start()) {
        session.reset();
        return showMessage(startFailedMessage(*failed));
    }
    session_ = std::move(session);
    idleTimer_.stop();
    idleSince_.reset();
    setOwnMicrophone(true);
    startedAt_ = services_.clock->uptime();
    // A copy, so changing the hot key in the settings during a prompt does not alter which keys
    // end it.
    listeningKey_ = *value.hotKey;
    // A notice may still be on show from before; its timeout would otherwise hide the HUD in the
    // middle of this prompt.
    messageTimer_.stop();
    hud_ = VoiceHUDModel{};
    hud_.visible = true;
    updateHud();
    releaseTimer_.start();
    emit changed();
}

void VoicePromptTool::pollHotKeyRelease() {
    const double elapsed = services_.clock->uptime() - startedAt_;
    hud_.elapsed = elapsed;
    HeldKeys& held = services_.heldKeys();
    bool released = false;
    // A key whose state can't be read counts as released, so the microphone is not left on without
    // a way to stop it. If the key has no X keycode, the modifiers alone decide.
    if (const std::optional<std::uint8_t> x = KeyCodes::xKeycodeFromMac(listeningKey_.keyCode)) {
        const std::optional<bool> down = held.keyDown(*x);
        released = !down || !*down;
    }
    if (!released) {
        const KeyModifiers wanted = KeyCodes::modifiersFromCarbon(listeningKey_.modifiers);
        const std::optional<KeyModifiers> mods = held.modifiers();
        // Only the hot key's own modifiers count. With Ctrl+Alt+Space, letting go of Alt ends the
        // prompt even if Space is still down, while an extra Shift changes nothing.
        released = !mods || (wanted.ctrl && !mods->ctrl) || (wanted.alt && !mods->alt) ||
                   (wanted.shift && !mods->shift) || (wanted.super && !mods->super);
    }
    if (released || elapsed >= VoicePrompt::limitSeconds) {
        finishListening();
        return;
    }
    updateHud();
}

void VoicePromptTool::finishListening() {
    // From here listening() is false, while sessionRunning() stays true until finishAndInsert().
    releaseTimer_.stop();
    if (!session_) return;
    hud_.finishing = true;
    updateHud();
    QPointer<VoicePromptTool> self(this);
    session_->finish([self](const QString& text) {
        // Queued because finishAndInsert() destroys the session, which must not happen inside the
        // session's own callback. The pointer is tested again when the queued call runs.
        if (self) QMetaObject::invokeMethod(self, [self, text] { if (self) self->finishAndInsert(text); }, Qt::QueuedConnection);
    });
    emit changed();
}

void VoicePromptTool::finishAndInsert(const QString& text) {
    session_.reset();
    setOwnMicrophone(false);
    startIdle();
    const std::optional<std::string> tidy = VoicePrompt::normalizeWhitespace(text.toStdString());
    // Hidden before any message below, since hideHud() would stop the message's timer and take it
    // off the screen.
    hideHud();
    emit changed();
    if (!tidy || tidy->empty()) return;
    const QString words = QString::fromStdString(*tidy);
    // Checked before the clipboard fallback, so with a password field active the words are not put
    // on the clipboard either.
    if (services_.secureInput && services_.secureInput()) return showMessage(passwordMessage());
    const bool autoReturn = settings.value().autoReturn;
    if (!services_.syntheticInput()) {
        KeyboardSupport& keyboard = services_.keyboard();
        keyboard.clipboard().write({{QLatin1String(KeyboardSupport::kTextType), words.toUtf8()}});
        return showMessage(noTypingMessage());
    }
    typeWhenModifiersUp(words, autoReturn, services_.clock->uptime());
}

// Modifiers still held would mix with the paste keys: if Space comes up first, Ctrl+V would arrive
// as Ctrl+Alt+V. It looks again every 50 ms until 1500 ms after since, then inserts anyway. since
// is passed on unchanged, so the limit covers the whole wait and not each try. Unlike in
// pollHotKeyRelease(), an unreadable state counts as nothing held down.
void VoicePromptTool::typeWhenModifiersUp(const QString& text, bool autoReturn, double since) {
    const std::optional<KeyModifiers> mods = services_.heldKeys().modifiers();
    const bool held = mods && (mods->ctrl || mods->alt || mods->shift || mods->super);
    if (held && services_.clock->uptime() - since < kModifierWaitMs / 1000.0) {
        QPointer<VoicePromptTool> self(this);
        QTimer::singleShot(kPollMs, this, [self, text, autoReturn, since] {
            if (self) self->typeWhenModifiersUp(text, autoReturn, since);
        });
        return;
    }
    insert(text, autoReturn);
}

void VoicePromptTool::insert(const QString& text, bool autoReturn) {
    // A password field may have taken the keyboard while the modifiers were let go.
    if (services_.secureInput && services_.secureInput()) return showMessage(passwordMessage());
    KeyboardSupport& keyboard = services_.keyboard();
    const PasteMethod method = keyboard.pasteMethod();
    const SavedPasteboard saved = keyboard.savePasteboard();
    if (!saved.complete || method == PasteMethod::typed) {
        // What is on the clipboard could not be saved whole: it is not written over.
        keyboard.keys().typeText(text);
        if (autoReturn) keyboard.postKey(kReturnKeyCode, {}, 1);
        return;
    }
    const ClipboardFormats formats{{QLatin1String(KeyboardSupport::kTextType), text.toUtf8()},
                                   {QLatin1String(KeyboardSupport::transientType), QByteArray()}};
    if (!keyboard.clipboard().write(formats)) return showMessage(noTypingMessage());
    // Read after the write, so it stands for this text on the clipboard and not for what the user
    // had there.
    const qint64 changeCount = keyboard.clipboard().changeCount();
    // watch owns the wait: the connection and both timers are tied to it, so deleting it cancels
    // whatever is left. If the text is fetched after 100 ms, Return follows at about 350 ms; with
    // no fetch, watch is gone after 2000 ms and no Return is sent.
    if (autoReturn) {
        // Return once the app has fetched the text (else it could send the prompt empty).
        auto* watch = new QObject(this);
        QTimer::singleShot(kReturnFetchLimitMs, watch, [watch] { watch->deleteLater(); });
        connect(&keyboard.clipboard(), &Clipboard::fetched, watch, [this, watch, &keyboard] {
            // An app may fetch the text more than once; only the first fetch may lead to a Return.
            disconnect(&keyboard.clipboard(), nullptr, watch, nullptr);
            QTimer::singleShot(kReturnAfterFetchMs, watch, [watch, &keyboard] {
                keyboard.postKey(kReturnKeyCode, {}, 1);
                watch->deleteLater();
            });
        });
    }
    QPointer<VoicePromptTool> self(this);
    // Called after the fetched signal is connected, so even a quick fetch is noticed.
    keyboard.pasteText(
        0, changeCount, saved,
        [self] {
            if (self) ++self->pastesFinished_;
        },
        kRestoreDelayMs);
}

void VoicePromptTool::stopListening() {
    releaseTimer_.stop();
    // Dropped without finish(), so the final words are not asked for.
    session_.reset();
    setOwnMicrophone(false);
    hideHud();
}

void VoicePromptTool::setOwnMicrophone(bool active) {
    // Reports only real changes, as stopListening() also runs when no prompt was active.
    if (ownMicrophone_ == active) return;
    ownMicrophone_ = active;
    if (services_.setOwnMicrophoneActive) services_.setOwnMicrophoneActive(active);
}

void VoicePromptTool::showMessage(const QString& message) {
    // Starts from an empty model, so words or a finishing state from the last prompt don't linger.
    // Starting the timer again gives a new message its full 3 seconds even if another was showing.
    hud_ = VoiceHUDModel{};
    hud_.message = message;
    hud_.visible = true;
    updateHud();
    messageTimer_.start(kMessageMs);
}

void VoicePromptTool::hideHud() {
    messageTimer_.stop();
    hud_.visible = false;
    updateHud();
}

VoiceHUD* VoicePromptTool::hudWindow() const { return hudWindow_.data(); }

void VoicePromptTool::updateHud() {
    if (services_.showsHud) {
        // The window is made the first time there is something to show; hiding does not create
        // one. Without a window, hud_ and the changed signal still carry the state.
        if (!hudWindow_ && hud_.visible) hudWindow_ = new VoiceHUD;
        if (hudWindow_) hudWindow_->show(hud_);
    }
    emit changed();
}

} // namespace tocka
