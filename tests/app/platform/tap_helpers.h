#pragma once
// Helpers of the tests of the event taps: a recorder of what a tap delivers on its own thread,
// and the names of this process's threads (a tap's thread must end with the tap).

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tocka {

template <typename Event>
class TapRecorder {
public:
    std::function<void(const Event&)> handler() {
        return [this](const Event& e) {
            std::lock_guard guard(lock_);
            events_.push_back(e);
            changed_.notify_all();
        };
    }
    // Waits until `count` events arrived (or `deadline` passed) and returns all of them.
    std::vector<Event> waitFor(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(3)) {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, deadline, [&] { return events_.size() >= count; });
        return events_;
    }
    // Waits until `done` holds for the events so far (or `deadline` passed) and returns them.
    template <typename Pred>
    std::vector<Event> waitUntil(Pred done, std::chrono::milliseconds deadline = std::chrono::seconds(3)) {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, deadline, [&] { return done(std::as_const(events_)); });
        return events_;
    }
    std::vector<Event> take() {
        std::lock_guard guard(lock_);
        return std::exchange(events_, {});
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// This process's threads: each one's name and its /proc/self/task folder.
inline std::vector<std::pair<std::string, std::filesystem::path>> threadTasks() {
    std::vector<std::pair<std::string, std::filesystem::path>> tasks;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        tasks.emplace_back(std::move(name), task.path());
    }
    return tasks;
}

inline std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    for (auto& [name, path] : threadTasks()) names.push_back(std::move(name));
    return names;
}

inline bool hasThreadNamed(const std::string& name) {
    for (const std::string& n : threadNames())
        if (n == name) return true;
    return false;
}

// How often this process's thread `name` has waited so far (its voluntary context switches: each
// is one wake); -1 when no thread has that name.
inline long threadWaits(const std::string& name) {
    for (const auto& [n, path] : threadTasks()) {
        if (n != name) continue;
        std::ifstream status(path / "status");
        std::string key;
        long value = 0;
        while (status >> key) {
            if (key == "voluntary_ctxt_switches:" && status >> value) return value;
        }
    }
    return -1;
}

// A joined thread can linger in /proc/self/task for a moment while the kernel reaps it, so
// "ended" waits for its name to go (a thread that really lives on never does).
inline bool threadEnded(const std::string& name, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (hasThreadNamed(name)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace tocka
