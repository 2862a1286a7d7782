#pragma once
// MenuReader for tests: answers with a scripted read, optionally holding each read until the
// test releases it (or the read's stop says so), and counts the reads and the ones running.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/ports/menu_reader.h"

namespace tocka {

class FakeMenuReader final : public MenuReader {
public:
    MenuRead read(const MenuReadTarget& target, const MenuReadLimits& limits,
                  const std::function<bool()>& stop) override {
        std::unique_lock lock(mutex_);
        ++reads_;
        ++running_;
        lastTarget_ = target;
        lastLimits_ = limits;
        MenuRead answer = answer_;
        while (hold_ && !release_) {
            if (stop && stop()) {
                answer.incomplete = true;
                answer.menuBar.clear();
                ++stopped_;
                break;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
        --running_;
        return answer;
    }

    void setAnswer(MenuRead answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    // While held, reads wait for release() or their stop.
    void hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
        release_ = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
    }
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    int running() const {
        std::lock_guard lock(mutex_);
        return running_;
    }
    int stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    MenuReadTarget lastTarget() const {
        std::lock_guard lock(mutex_);
        return lastTarget_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    MenuRead answer_;
    bool hold_ = false;
    bool release_ = false;
    int reads_ = 0;
    int running_ = 0;
    int stopped_ = 0;
    MenuReadTarget lastTarget_;
    MenuReadLimits lastLimits_;
};

} // namespace tocka
