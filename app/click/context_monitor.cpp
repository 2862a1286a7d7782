/*
 * Keeps the current front app, running recorder or call app and microphone use, and reports
 * changes to one observer. Watcher signals and the poll timer lead to the read methods, which
 * fetch the whole current value and pass it to write, the single place that compares, stores and
 * reports.
 */
#include "app/click/context_monitor.h"

#include "core/click/quiet_rules.h"
#include "platform/ports/front_app_watcher.h"
#include "platform/ports/microphone_monitor.h"

namespace tocka {

ContextMonitor::ContextMonitor(FrontAppWatcher& apps, MicrophoneMonitor& microphone,
                               std::chrono::milliseconds micPollInterval, QObject* parent)
    : QObject(parent), apps_(apps), microphone_(microphone) {
    micTimer_.setInterval(micPollInterval);
    micTimer_.setTimerType(Qt::CoarseTimer); // the system may bunch it with other wake-ups
    connect(&micTimer_, &QTimer::timeout, this, &ContextMonitor::readMicrophone);
}

void ContextMonitor::start() {
    if (started_) return;
    started_ = true;
    // Connected before the watcher starts, so no change is missed between its start and the first
    // reads.
    connect(&apps_, &FrontAppWatcher::frontAppChanged, this, &ContextMonitor::readFrontApp);
    connect(&apps_, &FrontAppWatcher::runningAppsChanged, this, &ContextMonitor::readRunningApps);
    apps_.start();
    readFrontApp();
    readRunningApps();
}

void ContextMonitor::setMicrophoneMonitoring(bool on) {
    if (on) {
        if (micTimer_.isActive()) return;
        micTimer_.start();
        readMicrophone();
    } else {
        micTimer_.stop();
        // Clears the last reading, which nothing would refresh any more; the observer hears of it
        // only if it was true.
        write(&State::microphoneInUse, false);
    }
}

void ContextMonitor::readFrontApp() {
    const std::optional<AppInfo> app = apps_.frontApp();
    std::optional<std::string> id;
    std::optional<std::string> name;
    // An empty id or name is stored as absent, and no front app clears both fields.
    if (app && !app->id.isEmpty()) id = app->id.toStdString();
    if (app && !app->name.isEmpty()) name = app->name.toStdString();
    write(&State::frontmostBundleID, std::move(id));
    write(&State::frontmostName, std::move(name));
}

void ContextMonitor::readRunningApps() {
    bool recorder = false;
    bool callApp = false;
    const QSet<QString> running = apps_.runningAppIds();
    for (const QString& id : running) {
        const std::string key = id.toStdString();
        // Once a match is found, the short circuit skips further lookups of that kind.
        recorder = recorder || KnownApps::isRecorder(key);
        callApp = callApp || KnownApps::isCallApp(key);
    }
    write(&State::recorderRunning, recorder);
    write(&State::callAppRunning, callApp);
}

void ContextMonitor::readMicrophone() { write(&State::microphoneInUse, microphone_.defaultMicrophoneInUse()); }

// The member pointer selects the field. An equal value returns without a call; otherwise the state
// is stored first, so the observer sees it updated.
template <typename Field, typename Value>
void ContextMonitor::write(Field State::*field, Value value) {
    if (state_.*field == value) return;
    state_.*field = std::move(value);
    if (onChange) onChange(state_);
}

} // namespace tocka
