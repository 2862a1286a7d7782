#pragma once
// Voice to Prompt: hold-to-talk typing. While the user holds its hot key ("voice-to-prompt.talk",
// Ctrl+Alt+Space by default) the microphone is recognised on this computer (VoiceSession), a
// small HUD shows the words so far and the time; on letting go (any of the hot key's modifiers
// up, or the main key, polled every kPollMs) the final words are typed into the app in front
// through KeyboardSupport, which pastes them and puts the user's clipboard back.
//
// Switching on checks the microphone, the speech model and an English desktop language; the
// first that fails is the `problem` and the tool stays off. The decoder loads off the main thread
// at switch-on and is freed after ten minutes without a prompt. Audio and words are never stored,
// logged or sent.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/foundation/clock.h"
#include "core/voice/voice_prompt_settings.h"
#include "platform/ports/availability.h"

namespace tocka {

class AudioCapture;
class HeldKeys;
class HotKeyCenter;
class KeyboardSupport;
class PhoneticSpeller;
class SpeechRecognizer;
class VoiceDecoderCache;
class VoiceHUD;
class VoiceSession;

// What the HUD shows.
struct VoiceHUDModel {
    QString text;
    double elapsed = 0;
    bool finishing = false;
    std::optional<QString> message;
    bool visible = false;
};

class VoicePromptTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "voice-to-prompt";
    static constexpr const char* kTalkHotKeyID = "voice-to-prompt.talk";
    static constexpr int kPollMs = 50;
    static constexpr int kMessageMs = 3000;
    // How long the keys wait for the user to let go of modifiers before typing.
    static constexpr int kModifierWaitMs = 1500;
    // The user's clipboard comes back this long after the paste keys (once the text was fetched).
    static constexpr int kRestoreDelayMs = 800;
    // Return follows the app's fetch of the text by this much; without a fetch within
    // kReturnFetchLimitMs no Return is pressed.
    static constexpr int kReturnAfterFetchMs = 250;
    static constexpr int kReturnFetchLimitMs = 2000;
    static constexpr std::uint16_t kReturnKeyCode = 36;

    static QString passwordMessage() { return QStringLiteral("A password field is active, so tocka didn't type anything."); }
    static QString noTypingMessage() {
        return QStringLiteral("tocka can't type into other apps here, so your words are on the clipboard.");
    }
    static QString startFailedMessage(const QString& reason) {
        return QStringLiteral("Couldn't start the microphone: ") + reason;
    }
    // Why this desktop's language rules voice prompt out; none for English, C and POSIX.
    static std::optional<QString> localeRefusal(const QString& locale);

    struct Services {
        std::function<HotKeyCenter&()> hotKeys;
        std::function<HeldKeys&()> heldKeys;
        std::function<AudioCapture&()> audio;
        std::function<SpeechRecognizer&()> recognizer;
        std::function<KeyboardSupport&()> keyboard;
        std::function<bool()> secureInput;
        std::function<Availability()> microphone;
        std::function<Availability()> speechModel;
        std::function<Availability()> syntheticInput;
        std::function<QString()> locale;
        std::function<void(bool)> setOwnMicrophoneActive;
        Clock* clock = &Clock::system();
        // Whether the HUD's window is made (off for headless runs and tests).
        bool showsHud = true;
        // Spells vocabulary words the speech model lacks; none (or null): they are not added.
        std::function<PhoneticSpeller*()> speller;
        // How often the idle decoder's age is looked at (tests make it short; the age is on `clock`).
        int idleCheckMs = 30'000;
    };

    static VoicePromptTool& shared();

    explicit VoicePromptTool(Services services,
                             std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                             QObject* parent = nullptr);
    ~VoicePromptTool() override;

    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override;

    ToolSettings<VoicePromptSettings> settings;

    // Switches on (after the checks) or off (stopping a prompt; nothing is typed).
    void setEnabled(bool on);
    void registerHotKey();
    std::optional<QString> hotKeyRefusal() const;
    HotKeyCenter& hotKeys() { return services_.hotKeys(); }
    // The hot key's press.
    void beginListening();

    const std::optional<QString>& problem() const { return problem_; }
    const VoiceHUDModel& hud() const { return hud_; }
    bool listening() const { return releaseTimer_.isActive(); }
    bool sessionRunning() const { return session_ != nullptr; }
    bool decoderLoaded() const;
    // The vocabulary terms the speech model could not be taught (known once the decoder loaded).
    std::vector<std::string> termsNotAdded() const;
    // Why words could not be spelt for the model (eSpeak NG missing), when terms were not added.
    QString spellerProblem() const;
    // The availability of the three things a prompt needs, for the pane.
    Availability microphone() const { return services_.microphone(); }
    Availability speechModel() const { return services_.speechModel(); }
    Availability syntheticInput() const { return services_.syntheticInput(); }
    VoiceHUD* hudWindow() const;
    // Pastes that have put the user's clipboard back (or given up on it), for tests.
    int pastesFinished() const { return pastesFinished_; }

signals:
    void changed();

private:
    std::optional<QString> switchOnRefusal() const;
    void pollHotKeyRelease();
    void finishListening();
    void finishAndInsert(const QString& text);
    void insert(const QString& text, bool autoReturn);
    void typeWhenModifiersUp(const QString& text, bool autoReturn, double since);
    void stopListening();
    void showMessage(const QString& message);
    void hideHud();
    void setOwnMicrophone(bool active);
    void updateHud();
    VoiceDecoderCache& decoders();
    void startIdle();
    void checkIdle();

    Services services_;
    bool started_ = false;
    std::optional<std::optional<HotKeySpec>> registered_;
    std::optional<QString> problem_;
    VoiceHUDModel hud_;
    std::unique_ptr<VoiceDecoderCache> decoders_;
    std::unique_ptr<VoiceSession> session_;
    QTimer releaseTimer_;
    QTimer messageTimer_;
    QTimer idleTimer_;
    QTimer vocabularyTimer_;
    std::optional<double> idleSince_;
    HotKeySpec listeningKey_;
    double startedAt_ = 0;
    bool ownMicrophone_ = false;
    int pastesFinished_ = 0;
    QPointer<VoiceHUD> hudWindow_;
};

} // namespace tocka
