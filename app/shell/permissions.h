#pragma once
// What gates tocka's features on this desktop, for the onboarding window and the settings. X11
// asks the user for no permissions; each check reports what really decides whether a feature
// can work, as an Availability whose reason is a sentence the user understands:
//
//   inputMonitoring  the X server has XInput 2.2, so the pointer tap can hear clicks
//   syntheticInput   the X server has XTEST, so tocka can type and paste for the user
//   microphone       the sound server has a default source that is a real microphone
//   speechModel      the English speech model (Debian package "pocketsphinx-en-us") is installed
//                    and loads (tried once in a child process; see PocketsphinxRecognizer)
//
// The checks without arguments ask the running desktop (the app controller's pointer tap, the
// display, the sound server); the ones with arguments ask what they are given, for tests. The
// display and sound-server checks block for a round trip (the sound server: at most about
// 0.6 s). Main thread.
//
// relaunch() is "Quit & Reopen tocka".

#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/ports/availability.h"

namespace tocka {

class MicrophoneMonitor;
class PointerEvents;

struct Permissions {
    // Where Debian's "pocketsphinx-en-us" puts the English model, and what must be in it.
    static constexpr const char* kSpeechModelFolder = "/usr/share/pocketsphinx/model/en-us";
    static constexpr auto kSpeechModelFiles = PocketsphinxRecognizer::kModelFiles;

    static Availability inputMonitoring();
    static Availability inputMonitoring(const PointerEvents& tap);
    // `displayName` empty: $DISPLAY.
    static Availability syntheticInput(const QString& displayName = {});
    static Availability microphone();
    static Availability microphone(const MicrophoneMonitor& monitor);
    // The model folder in use: $TOCKA_SPEECH_MODEL_DIR when set (tests hide or replace the
    // model with it), else kSpeechModelFolder. speechModel() never blocks: files that are there
    // but have not been tried yet count as available while their trial load runs in the
    // background (PocketsphinxRecognizer::modelProblem); a later check gives its answer.
    static std::filesystem::path speechModelFolder();
    static Availability speechModel(const std::filesystem::path& folder = speechModelFolder());

    // Starts a new tocka that waits for this one to end ("--wait-for-pid <this pid>", started
    // directly, never through a shell), then asks this one to quit through the normal shut-down
    // (`quit`, by default QCoreApplication::quit()). None when the new tocka started; else the
    // reason, and this one keeps running. `program` empty: this process's own executable.
    static std::optional<QString> relaunch(const QString& program = {}, const std::function<void()>& quit = {});
};

} // namespace tocka
