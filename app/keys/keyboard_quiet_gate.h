#pragma once
// The cheap answer to "may a key press make a sound right now?", asked for every key press on
// the key tap's thread. It applies the click sounds' quiet decision (the master switch, the quiet
// rule of the front app, quiet on calls) but keeps the answer cached, so that the question costs
// two short lock operations and a clock read and never touches the preferences, the desktop or
// the microphone. The answer is recomputed on the main thread: on every published preferences
// record and every front-app change while observing, and at most once a second on demand.
// A quiet rule that only hides ripples does not silence typing.

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include "core/foundation/clock.h"
#include "core/foundation/locked.h"

namespace tocka {

class ContextMonitor;
class FrontAppWatcher;
class PrefsStore;

class KeyboardQuietGate : public QObject {
    Q_OBJECT
public:
    // allowed() asks for a fresh answer when the last one is older than this (seconds).
    static constexpr TimeInterval kRefreshSpacing = 1.0;

    // The services must outlive the gate. `apps` none: the front app is the context monitor's.
    KeyboardQuietGate(PrefsStore& prefs, ContextMonitor& context, FrontAppWatcher* apps,
                      const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~KeyboardQuietGate() override;

    // The app controller's gate (main thread, after the application object).
    static KeyboardQuietGate& shared();

    // Main thread. Starts following preference records and front-app changes, then refreshes at
    // once; nothing when it observes already.
    void observeActivation();
    // Main thread. Stops following them; the cached answer stays and allowed() still refreshes.
    void stopObserving();
    bool observing() const { return static_cast<bool>(prefsObservation_); }

    // Any thread. The cached answer, at once; when the last refresh was queued more than a
    // second ago, queues a new one on the main thread first (the caller never waits for it).
    // True until the first refresh ran.
    bool allowed();

    // Main thread. Recomputes the answer from the current preferences and context.
    void refresh();

private:
    PrefsStore& prefs_;
    ContextMonitor& context_;
    FrontAppWatcher* apps_;
    const Clock& clock_;
    Locked<bool> allowed_{true};
    Locked<double> lastRefresh_{0.0}; // uptime when allowed() last queued a refresh
    QMetaObject::Connection prefsObservation_;
    QMetaObject::Connection activationObservation_;
    int wakeFd_ = -1;                  // refresh requests from other threads
    QSocketNotifier* wake_ = nullptr;  // their reader on the main thread
};

} // namespace tocka
