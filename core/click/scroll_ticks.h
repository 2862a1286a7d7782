#pragma once
// Turns scroll-wheel deltas into ticks, the unit in which scrolling is heard, felt and counted.
// A notched wheel's event is one tick; continuous (trackpad) deltas add up until they make a
// number of points per tick. The sum restarts when the direction changes or the gesture pauses;
// ticks are rate-limited and capped per event, and the ones that do not fit are dropped, never
// queued behind a fast gesture.

namespace tocka {

struct ScrollTickAccumulator {
    static constexpr double kMinimumPointsPerTick = 4;
    // A pause longer than this between continuous events restarts the sum.
    static constexpr double kGesturePause = 0.25;

    double pointsPerTick;    // points of continuous scrolling per tick, at least 4
    double minimumInterval;  // seconds between two events that produce ticks
    int maxTicksPerEvent;    // at least 1
    double accumulated = 0;  // continuous points not yet turned into ticks
    double lastDirection = 0; // +1 or -1 of the last continuous delta; 0 before the first
    double lastTickTime;     // seconds; minus infinity before the first tick
    double lastEventTime;    // seconds; minus infinity before the first non-zero delta

    ScrollTickAccumulator(double pointsPerTick, double minimumInterval, int maxTicksPerEvent);

    // Points per tick as the accumulator accepts them: at least 4; not-a-number becomes 4.
    static double clampPointsPerTick(double pointsPerTick);

    // The ticks one event produces (0 or more). `continuous`: the delta is in points rather than
    // lines. `now`: seconds on the caller's monotonic clock. Constant time, allocates nothing.
    // A zero delta changes nothing; so does one that is not a finite number.
    int ticks(bool continuous, double delta, double now);

    // Forgets the gesture; the three settings stay.
    void reset();
};

} // namespace tocka
