/*
 * Answers a question asked on each key press from a cached flag and moves the costly part to the
 * main thread. allowed() reads the flag and, when the spacing has passed, signals an eventfd; the
 * notifier on the main thread drains it and calls refresh(), which combines preferences, front app
 * and call state into a new flag. The preferences and the context are read only in refresh().
 */
#include "app/keys/keyboard_quiet_gate.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/click/context_monitor.h"
#include "app/prefs/prefs_store.h"
#include "app/shell/app_services.h"
#include "core/click/quiet_rules.h"
#include "core/prefs/prefs.h"
#include "platform/ports/front_app_watcher.h"

namespace tocka {

KeyboardQuietGate::KeyboardQuietGate(PrefsStore& prefs, ContextMonitor& context, FrontAppWatcher* apps,
                                     const Clock& clock, QObject* parent)
    : QObject(parent), prefs_(prefs), context_(context), apps_(apps), clock_(clock) {
    // The tap's thread asks for a refresh by bumping a counter the main thread's event loop
    // watches: no event or functor is allocated on the key path.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        wake_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
        connect(wake_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t count = 0;
            // Reading resets the counter to zero; otherwise the descriptor would stay readable and
            // the notifier would keep firing. Requests that pile up before this runs cost a single
            // refresh.
            [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
            refresh();
        });
    }
}

KeyboardQuietGate::~KeyboardQuietGate() {
    // The notifier goes before its descriptor is closed, so the event loop never watches a closed
    // or reused number.
    delete wake_;
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

KeyboardQuietGate& KeyboardQuietGate::shared() { return AppServices::shared().keyboardQuietGate(); }

void KeyboardQuietGate::observeActivation() {
    if (observing()) return;
    // Queued: every published record is taken up from the event loop, after its assignment.
    prefsObservation_ = connect(&prefs_, &PrefsStore::prefsAssigned, this, [this] { refresh(); }, Qt::QueuedConnection);
    if (apps_)
        activationObservation_ = connect(apps_, &FrontAppWatcher::frontAppChanged, this, [this] { refresh(); });
    refresh();
}

void KeyboardQuietGate::stopObserving() {
    disconnect(prefsObservation_);
    disconnect(activationObservation_);
    prefsObservation_ = {};
    activationObservation_ = {};
}

bool KeyboardQuietGate::allowed() {
    const double now = clock_.uptime();
    // The check and the new stamp are one modify() step, so two threads cannot both find the same
    // refresh due. With a stamp of 10.0, calls at 10.6 and 11.0 only read the cache; one at 11.1
    // queues a refresh.
    const bool due = lastRefresh_.modify([now](double& last) {
        if (now - last <= kRefreshSpacing) return false;
        last = now;
        return true;
    });
    if (due) {
        if (wakeFd_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t put = ::write(wakeFd_, &one, sizeof one);
        } else {
            QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        }
    }
    return allowed_.read();
}

void KeyboardQuietGate::refresh() {
    const Prefs prefs = prefs_.prefs();
    const ContextMonitor::State& state = context_.state();

    std::optional<std::string> front;
    if (apps_) {
        if (const std::optional<AppInfo> app = apps_->frontApp(); app && !app->id.isEmpty()) front = app->id.toStdString();
    }
    // The context monitor's app stands in when there is no watcher, no front app or an empty id.
    if (!front) front = state.frontmostBundleID;
    std::optional<std::string_view> frontID;
    // A view into front, which must stay alive and unchanged until decide() has returned.
    if (front) frontID = *front;

    const bool inCall =
        OutputDecision::callInProgress(state.microphoneInUse, context_.ownMicrophoneActive(), state.callAppRunning);
    const OutputDecision decision =
        OutputDecision::decide(prefs.enabled, frontID, prefs.quietRules, prefs.quietOnCalls, inCall);
    allowed_.write(decision.sound);
}

} // namespace tocka
