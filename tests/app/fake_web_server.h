#pragma once
// Stands in for a web server behind the Transport port: answers from a script (`whenDry` once
// the script runs out), can hold every answer back until it is opened again, and records each
// request and whether any came on the test's main thread. The transport it hands out shares
// ownership, so a client thread that is still running never calls into a freed server.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/net/api_client.h"

namespace tocka {

class FakeWebServer : public std::enable_shared_from_this<FakeWebServer> {
public:
    static std::shared_ptr<FakeWebServer> make(TransportResult whenDry) {
        return std::shared_ptr<FakeWebServer>(new FakeWebServer(std::move(whenDry)));
    }

    Transport transport() {
        return [self = shared_from_this()](const HTTPRequest& request) { return self->serve(request); };
    }
    void answer(TransportResult result) {
        std::lock_guard guard(lock_);
        answers_.push_back(std::move(result));
    }
    // Closed, every request waits until the server is opened again.
    void setOpen(bool open) {
        {
            std::lock_guard guard(lock_);
            open_ = open;
        }
        gate_.notify_all();
    }
    void clear() {
        std::lock_guard guard(lock_);
        answers_.clear();
        requests_.clear();
    }
    std::vector<HTTPRequest> requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }
    bool allOffMainThread() {
        std::lock_guard guard(lock_);
        return offMainThread_;
    }

private:
    explicit FakeWebServer(TransportResult whenDry) : whenDry_(std::move(whenDry)) {}

    TransportResult serve(const HTTPRequest& request) {
        std::unique_lock guard(lock_);
        requests_.push_back(request);
        if (std::this_thread::get_id() == mainThread_) offMainThread_ = false;
        gate_.wait(guard, [&] { return open_; });
        if (answers_.empty()) return whenDry_;
        TransportResult answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    }

    const TransportResult whenDry_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex lock_;
    std::condition_variable gate_;
    bool open_ = true;
    bool offMainThread_ = true;
    std::deque<TransportResult> answers_;
    std::vector<HTTPRequest> requests_;
};

} // namespace tocka
