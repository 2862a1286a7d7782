#pragma once
// The value types and arithmetic of the health monitor: processor tick counters and the load
// between two readings, memory figures, the memory-pressure level, the home volume's capacity,
// per-process processor time and the two top lists, one history point, the fixed-capacity ring
// of the last hour, and the points of a small line chart. Plain values; nothing here reads the
// system (SystemStats does) or is written to disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/clock.h"

namespace tocka {

// Tick counters summed over all processors since start-up. On Linux, from /proc/stat's "cpu"
// line: user; nice; system + irq + softirq + steal; idle + iowait.
struct CPUTicks {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;
    std::uint64_t nice = 0;
    bool operator==(const CPUTicks&) const = default;
    // Sums that wrap modulo 2^64.
    std::uint64_t busy() const { return user + system + nice; }
    std::uint64_t total() const { return user + system + idle + nice; }
};

// Shares of the machine's processor time between two readings, fractions 0...1.
struct CPULoad {
    double total = 0;
    double user = 0;
    double system = 0;
    bool operator==(const CPULoad&) const = default;
    // None when the counters went back or no time passed.
    static std::optional<CPULoad> between(const CPUTicks& previous, const CPUTicks& current);
};

enum class MemoryPressure { normal, warning, critical };
namespace MemoryPressures {
std::string_view raw(MemoryPressure p);
std::optional<MemoryPressure> fromRaw(std::string_view raw);
// "Normal", "Elevated", "High".
std::string_view label(MemoryPressure p);
// The kernel's level: 2 warning, 4 critical, anything else normal.
MemoryPressure fromLevel(std::int32_t level);
} // namespace MemoryPressures

struct MemoryUsage {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    std::uint64_t app = 0;
    std::uint64_t wired = 0;
    std::uint64_t compressed = 0;
    std::uint64_t cached = 0;
    bool operator==(const MemoryUsage&) const = default;
    static MemoryUsage fromPages(std::uint64_t total, std::uint64_t pageSize, std::uint64_t internal,
                                 std::uint64_t purgeable, std::uint64_t wired, std::uint64_t compressed,
                                 std::uint64_t external);
    double usedFraction() const { return total == 0 ? 0.0 : double(used) / double(total); }
};

// A volume's capacity in bytes; 0 <= available <= total always holds.
struct StorageUsage {
    std::int64_t total = 0;
    std::int64_t available = 0;
    StorageUsage() = default;
    StorageUsage(std::int64_t total, std::int64_t available);
    bool operator==(const StorageUsage&) const = default;
    std::int64_t used() const { return total - available; }
    double usedFraction() const { return total == 0 ? 0.0 : double(used()) / double(total); }
    // Less than a tenth free, or less than 15 GB free on volumes above 150 GB.
    bool isLow() const;
};

namespace ProcessCPU {
// Ticks in the host's units to nanoseconds: numer × ticks / denom, rounded; unchanged for
// denom 0 or numer == denom.
std::uint64_t nanos(std::uint64_t ticks, std::uint32_t numer, std::uint32_t denom);
// Percent of one processor between two readings of a process's time.
double percent(std::uint64_t previousNanos, std::uint64_t currentNanos, double elapsedSeconds);
} // namespace ProcessCPU

struct ProcessUsage {
    std::int32_t pid = 0;
    std::string name;
    double cpuPercent = 0;
    std::uint64_t memory = 0;
    std::optional<std::string> bundleID;
    bool operator==(const ProcessUsage&) const = default;
    // Rows of at least 0.1 percent, busiest first (equal: lower pid first), at most `limit`.
    static std::vector<ProcessUsage> topCPU(const std::vector<ProcessUsage>& rows, int limit);
    // Largest footprint first (equal: lower pid first), at most `limit`.
    static std::vector<ProcessUsage> topMemory(const std::vector<ProcessUsage>& rows, int limit);
};

struct HealthSample {
    Date date = 0;
    double cpu = 0;
    double memory = 0;
    bool operator==(const HealthSample&) const = default;
    static constexpr int historyCapacity = 360;
    static constexpr double historyInterval = 10.0;
};

// A ring of a fixed capacity (at least 1): appends grow it until full, then overwrite the oldest.
template <typename T>
class HealthRing {
public:
    explicit HealthRing(int capacity) : capacity_(capacity < 1 ? 1 : capacity) { storage_.reserve(std::size_t(capacity_)); }
    void append(T element) {
        if (int(storage_.size()) < capacity_) {
            storage_.push_back(std::move(element));
            return;
        }
        storage_[std::size_t(head_)] = std::move(element);
        head_ = (head_ + 1) % capacity_;
    }
    // Oldest first.
    std::vector<T> items() const {
        if (int(storage_.size()) < capacity_) return storage_;
        std::vector<T> out;
        out.reserve(storage_.size());
        out.insert(out.end(), storage_.begin() + head_, storage_.end());
        out.insert(out.end(), storage_.begin(), storage_.begin() + head_);
        return out;
    }
    std::optional<T> latest() const {
        if (storage_.empty()) return std::nullopt;
        if (int(storage_.size()) < capacity_) return storage_.back();
        return storage_[std::size_t((head_ + capacity_ - 1) % capacity_)];
    }
    int count() const { return int(storage_.size()); }
    bool isEmpty() const { return storage_.empty(); }
    void removeAll() {
        storage_.clear();
        head_ = 0;
    }
    int capacity() const { return capacity_; }
    int head() const { return head_; }
    const std::vector<T>& storage() const { return storage_; }

private:
    int capacity_;
    std::vector<T> storage_;
    int head_ = 0;
};

namespace Sparkline {
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};
// The values right-aligned in `slots` (at least their number) across `width`, each clamped to
// 0...1 (not finite: 0) with 1 at the top (y 0) and 0 at the bottom (y height).
std::vector<Point> points(const std::vector<double>& values, std::optional<int> slots, double width, double height);
} // namespace Sparkline

} // namespace tocka
