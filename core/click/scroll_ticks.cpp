#include "core/click/scroll_ticks.h"

#include <cmath>
#include <limits>

namespace tocka {

namespace {
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
}

ScrollTickAccumulator::ScrollTickAccumulator(double pointsPerTick, double minimumInterval,
                                             int maxTicksPerEvent)
    : pointsPerTick(clampPointsPerTick(pointsPerTick)),
      minimumInterval(minimumInterval),
      maxTicksPerEvent(maxTicksPerEvent < 1 ? 1 : maxTicksPerEvent),
      lastTickTime(kMinusInfinity),
      lastEventTime(kMinusInfinity) {}

double ScrollTickAccumulator::clampPointsPerTick(double value) {
    if (std::isnan(value) || value < kMinimumPointsPerTick) return kMinimumPointsPerTick;
    return value;
}

int ScrollTickAccumulator::ticks(bool continuous, double delta, double now) {
    if (delta == 0 || !std::isfinite(delta)) return 0;

    if (!continuous) {
        // A notch is one tick whatever its size; it ends any continuous sum.
        accumulated = 0;
        lastEventTime = now;
        if (now - lastTickTime >= minimumInterval) {
            lastTickTime = now;
            return 1;
        }
        return 0;
    }

    const double direction = delta > 0 ? 1.0 : -1.0;
    double start = accumulated;
    if (direction != lastDirection || now - lastEventTime > kGesturePause) {
        lastDirection = direction;
        start = 0;
    }
    accumulated = start + std::fabs(delta);
    lastEventTime = now;
    if (accumulated < pointsPerTick) return 0;

    const double whole = std::trunc(accumulated / pointsPerTick);
    accumulated -= whole * pointsPerTick;
    if (now - lastTickTime >= minimumInterval) {
        lastTickTime = now;
        // Compare as doubles first: a huge delta must not overflow the conversion.
        return whole < maxTicksPerEvent ? static_cast<int>(whole) : maxTicksPerEvent;
    }
    return 0; // inside the minimum interval: these ticks are dropped, the remainder stays
}

void ScrollTickAccumulator::reset() {
    accumulated = 0;
    lastDirection = 0;
    lastTickTime = kMinusInfinity;
    lastEventTime = kMinusInfinity;
}

} // namespace tocka
