/*
 * Runs jobs in order of due time, with scheduling order deciding ties, either on a worker thread
 * or by time moved by hand. In the threaded queue, schedule, cancel and the worker share one slot
 * array under one mutex, and a ticket of 0 marks a slot as free. The worker moves a due job out of
 * its slot, unlocks, then runs it. The manual version keeps the same order in a vector and takes
 * no lock.
 */
#include "app/click/delayed_jobs.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <pthread.h>

namespace tocka {

SerialDelayQueue::SerialDelayQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([this] { run(); });
}

SerialDelayQueue::~SerialDelayQueue() {
    {
        // Set under the lock, so the worker cannot miss it between testing the flag and starting
        // to wait.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

DelayedJobs::Ticket SerialDelayQueue::schedule(TimeInterval delay, SmallJob job) {
    if (!job) return 0;
    if (!(delay > 0)) delay = 0; // also NaN
    // The cap keeps huge or infinite delays convertible: 1e9 s is 1e18 in 64-bit nanoseconds,
    // under the limit of about 9.2e18.
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::min(delay, 1e9)));
    Ticket ticket = 0;
    bool wake = false;
    {
        std::lock_guard guard(lock_);
        auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.ticket == 0; });
        if (free == slots_.end() || stopping_) return 0;
        ticket = nextTicket_++;
        free->ticket = ticket;
        free->due = due;
        free->job = std::move(job);
        wake = due < sleepingUntil_;
    }
    if (wake) wake_.notify_one();
    return ticket;
}

void SerialDelayQueue::cancel(Ticket ticket) {
    if (ticket == 0) return;
    SmallJob dropped; // released outside the lock
    {
        std::lock_guard guard(lock_);
        for (Slot& slot : slots_) {
            if (slot.ticket == ticket) {
                slot.ticket = 0;
                dropped = std::move(slot.job);
                break;
            }
        }
    }
}

std::size_t SerialDelayQueue::pendingCount() const {
    std::lock_guard guard(lock_);
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.ticket != 0; }));
}

void SerialDelayQueue::run() {
    // Linux rejects a name longer than 15 bytes instead of shortening it, hence the cut.
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    std::unique_lock guard(lock_);
    while (!stopping_) {
        Slot* next = nullptr;
        for (Slot& slot : slots_)
            if (slot.ticket != 0 && (!next || slot.due < next->due || (slot.due == next->due && slot.ticket < next->ticket)))
                next = &slot;
        if (!next) {
            sleepingUntil_ = TimePoint::max();
            wake_.wait(guard);
            sleepingUntil_ = TimePoint::min();
            continue;
        }
        if (std::chrono::steady_clock::now() < next->due) {
            // A cancelled job's time may pass idly; the slots are looked at again on waking.
            sleepingUntil_ = next->due;
            wake_.wait_until(guard, next->due);
            sleepingUntil_ = TimePoint::min();
            continue;
        }
        SmallJob job = std::move(next->job);
        // Freed before the job runs: a cancel from now on finds no match, and the job itself may
        // schedule into this slot.
        next->ticket = 0;
        guard.unlock();
        job();
        job.reset();
        guard.lock();
    }
    for (Slot& slot : slots_) { // dropped unrun
        slot.ticket = 0;
        slot.job.reset();
    }
}

DelayedJobs::Ticket ManualDelayedJobs::schedule(TimeInterval delay, SmallJob job) {
    if (!job) return 0;
    if (!(delay > 0)) delay = 0;
    Ticket ticket = nextTicket_++;
    pending_.push_back({ticket, now_ + delay, std::move(job)});
    return ticket;
}

void ManualDelayedJobs::cancel(Ticket ticket) {
    std::erase_if(pending_, [ticket](const Pending& p) { return p.ticket == ticket; });
}

void ManualDelayedJobs::advance(TimeInterval seconds) {
    const TimeInterval target = now_ + seconds;
    for (;;) {
        auto next = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
            return a.due < b.due || (a.due == b.due && a.ticket < b.ticket);
        });
        if (next == pending_.end() || next->due > target) break;
        // With now_ at 0 and a job due at 0.5, advance(1) runs it at 0.5; if it schedules 0.25
        // more, that runs at 0.75 in the same call.
        now_ = std::max(now_, next->due);
        // Taken out first, because a job that schedules or cancels changes the vector and
        // invalidates the iterator.
        SmallJob job = std::move(next->job);
        pending_.erase(next);
        job();
    }
    now_ = target;
}

} // namespace tocka
