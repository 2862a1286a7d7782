/*
 * Sends the pending click count and the one-time events from background threads and records how
 * each request ended. flush reserves a batch from the queue, and the worker confirms or fails it
 * there directly. A one-time event goes back to the main thread instead, because its flag lives in
 * the preferences. Both run through runInBackground, whose shared counter lets waitForIdle and the
 * destructor wait for them.
 */
#include "app/click/click_reporter.h"

#include <chrono>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QPointer>

#include "app/prefs/prefs_store.h"
#include "core/foundation/app_config.h"

namespace tocka {

ClickReporter::ClickReporter(PrefsStore& prefsStore, std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : ClickReporter(prefsStore, std::make_shared<UserDefaultsClickReportStorage>(std::move(defaults), kDefaultsPrefix),
                    APIClient(AppConfig::apiBaseURL()), Clock::system(), kReportIntervalMs, parent) {}

ClickReporter::ClickReporter(PrefsStore& prefsStore, std::shared_ptr<ClickReportStorage> storage, APIClient api,
                             const Clock& clock, int reportIntervalMs, QObject* parent)
    : QObject(parent),
      prefsStore_(prefsStore),
      queue_(std::make_shared<ClickReportQueue>(std::move(storage), prefsStore.prefs().shareAnonymousCounters)),
      api_(std::move(api)),
      clock_(clock) {
    timer_.setInterval(reportIntervalMs);
    timer_.setTimerType(Qt::CoarseTimer); // a background poll: some slack is fine
    connect(&timer_, &QTimer::timeout, this, &ClickReporter::flush);
}

ClickReporter::~ClickReporter() { waitForIdle(kShutdownWait); }

void ClickReporter::start() {
    if (started_) return;
    started_ = true;
    timer_.start();
    flush();
}

template <typename Work>
void ClickReporter::runInBackground(Work work) {
    // The thread holds its own reference, because the destructor may give up waiting and the
    // counter must outlive the reporter.
    std::shared_ptr<InFlight> inFlight = inFlight_;
    {
        std::lock_guard guard(inFlight->lock);
        // Counted before the thread starts, so a waitForIdle right after flush can't find zero too
        // early.
        ++inFlight->running;
    }
    // Detached: a request still running when the process ends is simply abandoned.
    std::thread([inFlight, work = std::move(work)]() mutable {
        work();
        std::lock_guard guard(inFlight->lock);
        --inFlight->running;
        inFlight->idle.notify_all();
    }).detach();
}

void ClickReporter::flush() {
    if (!prefsStore_.prefs().shareAnonymousCounters) return;
    const std::optional<std::int64_t> batch = queue_->reserve(clock_.now());
    if (!batch) return;
    // Captures copies and the shared queue, not the reporter, which may be gone when the answer
    // arrives. The clock is a bare pointer and must outlive the thread.
    runInBackground([api = api_, queue = queue_, clock = &clock_, n = *batch] {
        // The error itself is dropped: the queue's failure date holds the next try back.
        if (api.reportClicks(n)) queue->fail(clock->now());
        else queue->confirm(n, clock->now());
    });
}

void ClickReporter::sendOneTimeEvent(TelemetryEvent event) {
    const Prefs prefs = prefsStore_.prefs();
    if (!prefs.shareAnonymousCounters) return;
    if (event == TelemetryEvent::firstOpen ? prefs.firstOpenSent : prefs.permissionGrantedSent) return;
    runInBackground([api = api_, event, self = QPointer<ClickReporter>(this)]() mutable {
        if (api.sendTelemetry(event)) return; // failed: the flag stays false
        // Posted to the application object, so the worker never touches the reporter. The QPointer
        // is tested on the main thread, where the reporter lives, so it can't vanish between test
        // and call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), event] {
                if (self) self->markSent(event);
            },
            Qt::QueuedConnection);
    });
}

void ClickReporter::markSent(TelemetryEvent event) {
    // Reads the preferences afresh, so changes made while the request ran are not overwritten.
    Prefs prefs = prefsStore_.prefs();
    if (event == TelemetryEvent::firstOpen) prefs.firstOpenSent = true;
    else prefs.permissionGrantedSent = true;
    prefsStore_.setPrefs(std::move(prefs));
}

bool ClickReporter::waitForIdle(TimeInterval timeout) {
    std::unique_lock lk(inFlight_->lock);
    // The predicate is tested under the lock, so an idle reporter returns at once and a spurious
    // wake-up goes back to waiting.
    return inFlight_->idle.wait_for(lk, std::chrono::duration<double>(timeout),
                                    [&] { return inFlight_->running == 0; });
}

} // namespace tocka
