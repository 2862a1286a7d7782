/*
 * Holds each system figure in a field that tests set and readers get as a copy. One mutex covers
 * the figures and the counters, so a reader on another thread sees a list as it was before or
 * after a set, not halfway. CPU readings, process lists, port scans and file releases have
 * counters; the other readings go uncounted.
 */
#pragma once
// System figures for tests: what the test sets, with a count of the readings taken. Thread-safe.

#include <atomic>
#include <map>
#include <mutex>

#include "platform/ports/system_stats.h"

namespace tocka {

class FakeSystemStats final : public SystemStats {
public:
    std::optional<CPUTicks> cpuTicks() override {
        std::lock_guard g(lock_);
        ++reads_;
        return ticks_;
    }
    std::optional<MemoryUsage> memory() override {
        std::lock_guard g(lock_);
        return memory_;
    }
    std::optional<MemoryPressure> memoryPressure() override {
        std::lock_guard g(lock_);
        return pressure_;
    }
    std::optional<HomeVolume> homeVolume() override {
        std::lock_guard g(lock_);
        return volume_;
    }
    std::vector<ProcessTimes> processTimes() override {
        std::lock_guard g(lock_);
        ++processReads_;
        return processes_;
    }
    // There are no files to close here, so only the call is counted.
    void releaseProcessFiles() override {
        std::lock_guard g(lock_);
        ++processReleases_;
    }
    std::optional<std::string> processName(std::int32_t pid) override {
        std::lock_guard g(lock_);
        // Names are kept apart from the process list: a pid can have a name without being listed,
        // and setProcesses() leaves names in place.
        auto it = names_.find(pid);
        if (it == names_.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> processFolder(std::int32_t pid) override {
        std::lock_guard g(lock_);
        // Looked up on its own, so a pid with a name but no folder gives none here.
        auto it = folders_.find(pid);
        if (it == folders_.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::uint64_t> processStartTime(std::int32_t pid) override {
        std::lock_guard g(lock_);
        // Read from the list given to setProcesses(), without raising processReads_. The first
        // entry with the pid wins, and a pid not listed has no start time.
        for (const auto& p : processes_)
            if (p.pid == pid) return p.startTime;
        return std::nullopt;
    }
    PortScan listeningPorts() override {
        std::lock_guard g(lock_);
        ++portScans_;
        return ports_;
    }

    // Passing nullopt makes the matching reading return none, as before the first call; the same
    // goes for the next three setters.
    void setTicks(std::optional<CPUTicks> t) { std::lock_guard g(lock_); ticks_ = t; }
    void setMemory(std::optional<MemoryUsage> m) { std::lock_guard g(lock_); memory_ = m; }
    void setPressure(std::optional<MemoryPressure> p) { std::lock_guard g(lock_); pressure_ = p; }
    void setVolume(std::optional<HomeVolume> v) { std::lock_guard g(lock_); volume_ = v; }
    void setProcesses(std::vector<ProcessTimes> p) { std::lock_guard g(lock_); processes_ = std::move(p); }
    // Adds or replaces one pid's name and leaves the others.
    void setName(std::int32_t pid, std::string name) { std::lock_guard g(lock_); names_[pid] = std::move(name); }
    void setFolder(std::int32_t pid, std::string folder) { std::lock_guard g(lock_); folders_[pid] = std::move(folder); }
    void setPorts(PortScan scan) { std::lock_guard g(lock_); ports_ = std::move(scan); }
    int reads() const { std::lock_guard g(lock_); return reads_; }
    int processReads() const { std::lock_guard g(lock_); return processReads_; }
    int portScans() const { std::lock_guard g(lock_); return portScans_; }
    int processReleases() const { std::lock_guard g(lock_); return processReleases_; }

private:
    // Mutable so that the const counter getters can lock it.
    mutable std::mutex lock_;
    std::optional<CPUTicks> ticks_;
    std::optional<MemoryUsage> memory_;
    std::optional<MemoryPressure> pressure_;
    std::optional<HomeVolume> volume_;
    std::vector<ProcessTimes> processes_;
    std::map<std::int32_t, std::string> names_, folders_;
    PortScan ports_;
    int reads_ = 0, processReads_ = 0, portScans_ = 0, processReleases_ = 0;
};

} // namespace tocka
