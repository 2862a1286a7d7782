#pragma once
// A movie probe that answers from a table by file name and can hold a probe until released,
// so tests decide when a rescan finishes.

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ports/movie_probe.h"

namespace tocka {

class FakeMovieProbe final : public MovieProbe {
public:
    MovieFacts probe(const std::filesystem::path& movie) override {
        const std::string name = movie.filename().string();
        std::unique_lock lock(mutex_);
        probed_.push_back(name);
        if (held_.count(name)) {
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_.count(name); });
            --waiting_;
        }
        const auto it = facts_.find(name);
        return it == facts_.end() ? MovieFacts{} : it->second;
    }

    void setFacts(const std::string& fileName, MovieFacts facts) {
        std::lock_guard lock(mutex_);
        facts_[fileName] = std::move(facts);
    }
    // Probes of this file name wait until release().
    void hold(const std::string& fileName) {
        std::lock_guard lock(mutex_);
        held_.insert(fileName);
    }
    void release(const std::string& fileName) {
        std::lock_guard lock(mutex_);
        held_.erase(fileName);
        changed_.notify_all();
    }
    // How many probes are waiting on a held name now.
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    // The file names probed so far, in order.
    std::vector<std::string> probed() const {
        std::lock_guard lock(mutex_);
        return probed_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, MovieFacts> facts_;
    std::set<std::string> held_;
    std::vector<std::string> probed_;
    int waiting_ = 0;
};

} // namespace tocka
