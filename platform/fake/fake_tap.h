#pragma once
// The scriptable core shared by the fake event taps: start/stop bookkeeping and delivery of
// pushed events to the running handler, on the caller's thread or on a thread of the tap's own.

#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ports/availability.h"

namespace tocka {

template <typename Event>
class FakeTap {
public:
    using Handler = std::function<void(const Event&)>;

    Availability available() const {
        std::lock_guard guard(lock_);
        return availability_;
    }
    bool start(Handler handler) {
        std::lock_guard guard(lock_);
        if (running_) return true;
        if (refuseStart_) return false;
        handler_ = std::move(handler);
        running_ = true;
        ++startCount_;
        return true;
    }
    void stop() {
        std::lock_guard guard(lock_);
        if (!running_) return;
        running_ = false;
        handler_ = nullptr;
        ++stopCount_;
    }
    bool running() const {
        std::lock_guard guard(lock_);
        return running_;
    }

    void setAvailability(Availability a) {
        std::lock_guard guard(lock_);
        availability_ = std::move(a);
    }
    // While set, start() fails the way a desktop without the capability makes it fail.
    void setRefuseStart(bool refuse) {
        std::lock_guard guard(lock_);
        refuseStart_ = refuse;
    }
    // Taps created and stopped so far (a start() on a running tap creates none).
    int startCount() const {
        std::lock_guard guard(lock_);
        return startCount_;
    }
    int stopCount() const {
        std::lock_guard guard(lock_);
        return stopCount_;
    }

    // Hands the event to the handler on the calling thread. False when the tap is not running.
    bool push(const Event& event) {
        Handler handler;
        {
            std::lock_guard guard(lock_);
            if (!running_) return false;
            handler = handler_;
        }
        handler(event);
        return true;
    }
    // Delivers the events in order on a separate thread, as the real tap does, and returns once
    // they are all delivered. Events pushed while the tap is stopped are dropped.
    void pushOnOwnThread(std::vector<Event> events) {
        std::thread tapThread([this, events = std::move(events)] {
            for (const Event& e : events) push(e);
        });
        tapThread.join();
    }

private:
    mutable std::mutex lock_;
    Availability availability_;
    bool refuseStart_ = false;
    bool running_ = false;
    Handler handler_;
    int startCount_ = 0;
    int stopCount_ = 0;
};

} // namespace tocka
