#pragma once
// A small picture of the world outside the program: which app is in front (for quiet rules and
// per-app statistics), whether a known screen recorder or call app runs, and whether the
// default microphone is in use (for quiet on calls). Every change is reported through one
// callback, on the main thread.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QTimer>

namespace tocka {

class FrontAppWatcher;
class MicrophoneMonitor;

class ContextMonitor : public QObject {
    Q_OBJECT
public:
    struct State {
        std::optional<std::string> frontmostBundleID; // identity of the front app
        std::optional<std::string> frontmostName;     // its display name
        bool recorderRunning = false;                 // an app of KnownApps::recorders runs
        bool callAppRunning = false;                  // an app of KnownApps::callApps runs
        bool microphoneInUse = false;                 // the default microphone records somewhere

        bool operator==(const State&) const = default;
    };

    static constexpr std::chrono::milliseconds kMicrophonePollInterval{3000};

    // The watcher and the microphone monitor must outlive the monitor. `micPollInterval` is for
    // tests; the program polls every 3 s.
    ContextMonitor(FrontAppWatcher& apps, MicrophoneMonitor& microphone,
                   std::chrono::milliseconds micPollInterval = kMicrophonePollInterval, QObject* parent = nullptr);

    // Starts watching the front app and the running apps and reads the first picture. The app
    // controller sets onChange afterwards, so that picture is not reported. Once; later calls
    // do nothing. Main thread.
    void start();
    // Starts (on) or stops (off) the microphone poll. On while it already polls does nothing,
    // not even a reading; on otherwise reads at once and then every interval. Off reports the
    // microphone as not in use.
    void setMicrophoneMonitoring(bool on);
    bool microphoneMonitoring() const { return micTimer_.isActive(); }

    const State& state() const { return state_; }
    // The one observer, called at once on the main thread with the new state after every change.
    // Each change of one field is one call, so one event may make two calls in a row (bundle id,
    // then name; recorder, then call app).
    std::function<void(const State&)> onChange;

    // The program itself uses the microphone (its own recording with the microphone, voice
    // dictation). Read by the in-call rule; a change is not reported. Each user says for itself:
    // the flag holds while any of them is active (a prompt ending leaves a recording's on).
    enum class MicrophoneUser : unsigned { recorder = 1, voicePrompt = 2 };
    bool ownMicrophoneActive() const { return ownMicrophoneUsers_ != 0; }
    void setOwnMicrophoneActive(MicrophoneUser user, bool active) {
        if (active) ownMicrophoneUsers_ |= unsigned(user);
        else ownMicrophoneUsers_ &= ~unsigned(user);
    }

private:
    void readFrontApp();
    void readRunningApps();
    void readMicrophone();
    // Writes one field and reports the change, if it is one.
    template <typename Field, typename Value>
    void write(Field State::*field, Value value);

    FrontAppWatcher& apps_;
    MicrophoneMonitor& microphone_;
    State state_;
    unsigned ownMicrophoneUsers_ = 0;
    bool started_ = false;
    QTimer micTimer_;
};

} // namespace tocka
