#pragma once
// Cancellable delayed jobs: the hold timers of a press (the hold sound and the long-press pulse)
// run 0.5 s after the press unless the release cancels them first. The real scheduler is one
// worker thread with a fixed number of slots; the manual one runs jobs when a test moves its time.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/click/small_job.h"
#include "core/foundation/clock.h"

namespace tocka {

class DelayedJobs {
public:
    // Names one scheduled job; 0 names none.
    using Ticket = std::uint64_t;

    virtual ~DelayedJobs() = default;
    // Runs `job` once, `delay` seconds from now, on the scheduler's thread. 0 when the job could
    // not be taken (it is dropped then). Never blocks on the job's thread, never allocates.
    virtual Ticket schedule(TimeInterval delay, SmallJob job) = 0;
    // A job cancelled before it started never runs; its captures are released. Cancelling a job
    // that already ran, is running, or an unknown ticket does nothing.
    virtual void cancel(Ticket ticket) = 0;
};

// One worker thread running due jobs one at a time, measured on the monotonic clock from the
// moment they were scheduled. Holds at most kSlots pending jobs; more are refused.
class SerialDelayQueue final : public DelayedJobs {
public:
    static constexpr std::size_t kSlots = 16;

    // `label` names the thread (at most 15 characters reach the system).
    explicit SerialDelayQueue(std::string label);
    // Drops every pending job and joins the worker (after a running job has returned).
    ~SerialDelayQueue() override;
    SerialDelayQueue(const SerialDelayQueue&) = delete;
    SerialDelayQueue& operator=(const SerialDelayQueue&) = delete;

    Ticket schedule(TimeInterval delay, SmallJob job) override;
    void cancel(Ticket ticket) override;

    const std::string& label() const { return label_; }
    std::size_t pendingCount() const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Slot {
        Ticket ticket = 0; // 0: free
        TimePoint due{};
        SmallJob job;
    };

    void run();

    const std::string label_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::array<Slot, kSlots> slots_{};
    Ticket nextTicket_ = 1;
    bool stopping_ = false;
    // When the sleeping worker wakes by itself; min while it is awake (it looks at the slots again
    // before sleeping). A job due before it needs a wake-up call, any other waits its turn.
    TimePoint sleepingUntil_ = TimePoint::min();
    std::thread worker_;
};

// Time moves only through advance(); due jobs then run on the caller's thread, in due order
// (scheduling order among equals), including jobs scheduled by a running job when they fall due.
// For tests and benchmarks.
class ManualDelayedJobs final : public DelayedJobs {
public:
    Ticket schedule(TimeInterval delay, SmallJob job) override;
    void cancel(Ticket ticket) override;

    void advance(TimeInterval seconds);
    TimeInterval now() const { return now_; }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        Ticket ticket = 0;
        TimeInterval due = 0;
        SmallJob job;
    };

    TimeInterval now_ = 0;
    Ticket nextTicket_ = 1;
    std::vector<Pending> pending_;
};

} // namespace tocka
