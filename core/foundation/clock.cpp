#include "core/foundation/clock.h"

#include <time.h>

namespace tocka {
namespace {
class SystemClock final : public Clock {
public:
    TimeInterval uptime() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
    Date now() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
};
} // namespace

Clock& Clock::system() {
    // Never destroyed: threads that outlive main (the sound device's) still read the time while
    // the process exits, after function-local statics are gone.
    static SystemClock* clock = new SystemClock;
    return *clock;
}

} // namespace tocka
