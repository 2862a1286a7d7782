#pragma once
// The anonymous click counter: owns the click report queue and the web API client, checks every
// ten minutes whether a report is due and sends the pending count in the background, and sends
// the two one-time events ("first_open", "permission_granted"). Nothing is sent, and nothing is
// counted, while the user does not allow anonymous counters (`shareAnonymousCounters`).
//
// Main thread: the timer, start, flush, the one-time triggers and the flag update after an
// event. Network calls run on their own short-lived threads and never wait for the main thread;
// the tap thread only reaches the queue, which has its own lock.

#include <condition_variable>
#include <memory>
#include <mutex>

#include <QObject>
#include <QTimer>

#include "core/click/click_report_queue.h"
#include "core/foundation/clock.h"
#include "core/net/api_client.h"

namespace tocka {

class DefaultsStore;
class PrefsStore;

class ClickReporter : public QObject {
    Q_OBJECT
public:
    static constexpr int kReportIntervalMs = 600'000;
    // Prefix of the queue's keys in the user defaults.
    static constexpr const char* kDefaultsPrefix = "clickReport.";
    // How long destruction waits for requests still running.
    static constexpr TimeInterval kShutdownWait = 2.0;

    // The app's reporter: the queue over the user defaults ("clickReport." keys) and the web API
    // at the configured base URL with the default transport.
    ClickReporter(PrefsStore& prefsStore, std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);
    // `prefsStore` must outlive the reporter. The queue starts enabled as
    // `shareAnonymousCounters` is now.
    ClickReporter(PrefsStore& prefsStore, std::shared_ptr<ClickReportStorage> storage, APIClient api,
                  const Clock& clock = Clock::system(), int reportIntervalMs = kReportIntervalMs,
                  QObject* parent = nullptr);
    // Waits up to kShutdownWait for requests still running; a report cut off here was never
    // confirmed, so its clicks go out with a later report.
    ~ClickReporter() override;

    // The click pipeline records here (any thread); the app keeps its switch in step with the
    // preference.
    ClickReportQueue& queue() { return *queue_; }

    // Starts the report timer and reports at once when due. A second call does nothing.
    void start();
    // Sends the pending clicks in the background when allowed and due; returns at once.
    void flush();
    // Sends the event once per install, when allowed; on success its flag is set in the
    // preferences (on the main thread). A failure leaves the flag for a later trigger.
    void sendOneTimeEvent(TelemetryEvent event);

    // Waits until no request started by this reporter is running; false on timeout.
    bool waitForIdle(TimeInterval timeout);

private:
    // Counts the requests in flight; shared with their threads.
    struct InFlight {
        std::mutex lock;
        std::condition_variable idle;
        int running = 0;
    };
    template <typename Work>
    void runInBackground(Work work);
    void markSent(TelemetryEvent event);

    PrefsStore& prefsStore_;
    std::shared_ptr<ClickReportQueue> queue_;
    APIClient api_;
    const Clock& clock_;
    QTimer timer_;
    bool started_ = false;
    std::shared_ptr<InFlight> inFlight_ = std::make_shared<InFlight>();
};

} // namespace tocka
