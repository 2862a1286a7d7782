#pragma once
// Injected time. Every piece of logic that needs "now" takes a Clock so tests can use exact,
// representable times.

#include <atomic>

namespace tocka {

// Wall-clock instant: seconds since 1970-01-01 00:00:00 UTC.
using Date = double;
// A span of time in seconds.
using TimeInterval = double;

// Offset between the Unix epoch and 2001-01-01 UTC, the reference date of stored dates.
inline constexpr double kReferenceDateOffset = 978307200.0;
inline constexpr double toReferenceDate(Date d) { return d - kReferenceDateOffset; }
inline constexpr Date fromReferenceDate(double secondsSince2001) { return secondsSince2001 + kReferenceDateOffset; }

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds since an arbitrary origin (system uptime); never goes back.
    virtual TimeInterval uptime() const = 0;
    // The wall clock.
    virtual Date now() const = 0;

    // The real clock, shared by the process.
    static Clock& system();
};

// A clock that only moves when told to. Thread-safe reads, so a tap thread can use it in tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimeInterval uptime = 1000.0, Date now = 1'700'000'000.0)
        : up_(uptime), wall_(now) {}
    TimeInterval uptime() const override { return up_.load(); }
    Date now() const override { return wall_.load(); }
    void advance(TimeInterval seconds) {
        up_.store(up_.load() + seconds);
        wall_.store(wall_.load() + seconds);
    }
    void setUptime(TimeInterval t) { up_.store(t); }
    void setNow(Date d) { wall_.store(d); }

private:
    std::atomic<double> up_;
    std::atomic<double> wall_;
};

} // namespace tocka
