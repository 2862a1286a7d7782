/*
 * Drives the accumulator that turns scroll deltas into a small number of ticks. Continuous deltas
 * are summed until they fill whole ticks, while a line delta asks for one tick whatever its size;
 * both are limited by a minimum interval. A table of scenarios feeds events in time order to one
 * accumulator each, and separate tests cover construction, reset and empty deltas. The caller
 * passes the time in, so no test waits or reads a clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/click/scroll_ticks.h"

namespace tocka {
namespace {

// One scroll event and what the accumulator must make of it.
struct Step {
    // True for deltas that are summed, false for line deltas, which give one tick each and clear
    // the sum.
    bool continuous;
    double delta;
    double now;
    int ticks;
    // The magnitude left over towards the next tick, not a signed value: after a delta of -40 at
    // 36 points per tick it is 4.
    double accumulated; // not checked when not a number
};

// NaN works as the marker because no expected remainder can be NaN. It has to be tested with
// isnan, since NaN does not equal itself.
constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

struct Scenario {
    std::string name;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Scenario. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

constexpr bool kPoints = true;
constexpr bool kLines = false;

// The click pipeline's accumulator: 36 points per tick, 0.022 s apart, at most 2 per event.
// Times start at 0 so that differences such as 0.022 - 0 are exact.
const std::vector<Scenario> kScenarios = {
    {"SumsContinuousDeltasAndKeepsTheRemainder",
     {{kPoints, 10, 0.0, 0, 10}, {kPoints, 30, 0.125, 1, 4}}},
    {"CapsTicksPerEventAndDropsTheRest", {{kPoints, 110, 0.0, 2, 2}}},
    {"DirectionChangeRestartsTheSum", {{kPoints, 30, 0.0, 0, 30}, {kPoints, -40, 0.0625, 1, 4}}},
    {"PauseLongerThanAQuarterSecondRestarts", {{kPoints, 30, 0.0, 0, 30}, {kPoints, 30, 0.3, 0, 30}}},
    {"PauseOfExactlyAQuarterSecondContinues", {{kPoints, 30, 0.0, 0, 30}, {kPoints, 30, 0.25, 1, 24}}},
    {"TicksInsideTheMinimumIntervalAreDroppedButTheRemainderStays",
     {{kPoints, 40, 0.0, 1, 4}, {kPoints, 40, 0.01, 0, 8}, {kPoints, 30, 0.03125, 1, 2}}},
    {"LineDeltaIsOneTickRateLimitedFromTheLastTick",
     {{kLines, 3, 0.0, 1, 0}, {kLines, 3, 0.01, 0, 0}, {kLines, -1, 0.022, 1, 0}}},
    {"LineDeltaClearsTheContinuousSum",
     {{kPoints, 30, 0.0, 0, 30}, {kLines, 1, 0.0625, 1, 0}, {kPoints, 30, 0.125, 0, 30}}},
    // A zero delta does not extend the gesture: 0.375 s after the last real event the sum restarts.
    {"ZeroDeltaChangesNothing",
     {{kPoints, 10, 0.0, 0, 10}, {kPoints, 0, 0.2, 0, 10}, {kPoints, -0.0, 0.2, 0, 10},
      {kLines, 0, 0.2, 0, 10}, {kPoints, 30, 0.375, 0, 30}}},
    {"HugeDeltaIsCappedWithoutOverflow", {{kPoints, 1e300, 0.0, 2, kAny}, {kPoints, 1, 0.0, 0, kAny}}},
};

class ScrollTickScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ScrollTickScenario, ProducesTheExpectedTicks) {
    ScrollTickAccumulator acc(36, 0.022, 2);
    int index = 0;
    for (const Step& step : GetParam().steps) {
        // The trace names the step in a failure message, as all steps share the same two
        // expectations.
        SCOPED_TRACE("step " + std::to_string(index++));
        EXPECT_EQ(acc.ticks(step.continuous, step.delta, step.now), step.ticks);
        if (!std::isnan(step.accumulated)) {
            EXPECT_DOUBLE_EQ(acc.accumulated, step.accumulated);
        }
    }
}

// The scenario's name becomes part of the test's name, so it must be unique and consist of ASCII
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Accumulator, ScrollTickScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return info.param.name; });

TEST(ScrollTickAccumulator, ZeroDeltaLeavesTimesAndDirectionAlone) {
    ScrollTickAccumulator acc(36, 0.022, 2);
    acc.ticks(kPoints, -40, 1000.0);
    // A copy taken after one real event, which ticked once, left 4 and set the direction to -1.
    const ScrollTickAccumulator before = acc;
    // Half a second is longer than the pause that restarts a sum, yet the sum stays: an empty
    // delta has to return before the pause is looked at. The NaN delta below is handled the same
    // way.
    EXPECT_EQ(acc.ticks(kPoints, 0.0, 1000.5), 0);
    EXPECT_EQ(acc.ticks(kPoints, std::numeric_limits<double>::quiet_NaN(), 1000.5), 0);
    EXPECT_EQ(acc.lastEventTime, before.lastEventTime);
    EXPECT_EQ(acc.lastTickTime, before.lastTickTime);
    EXPECT_EQ(acc.lastDirection, -1.0);
    EXPECT_EQ(acc.accumulated, before.accumulated);
}

TEST(ScrollTickAccumulator, MinimumIntervalIsInclusiveOnAnExactGrid) {
    // 1/32 s apart on a base of 1000 s: every difference is exact.
    ScrollTickAccumulator acc(36, 0.03125, 2);
    EXPECT_EQ(acc.ticks(kLines, 1, 1000.0), 1);
    // This comes 1/1024 s too early and is dropped. The next event is exactly one interval after
    // the first tick and must pass, which also shows that the dropped one did not restart the
    // interval.
    EXPECT_EQ(acc.ticks(kLines, 1, 1000.0 + 0.03125 - 1.0 / 1024), 0);
    EXPECT_EQ(acc.ticks(kLines, 1, 1000.03125), 1);
}

TEST(ScrollTickAccumulator, ConstructionClampsPointsAndCap) {
    struct Case { double points; int cap; double wantPoints; int wantCap; };
    // Points per tick are raised to at least 4 and the cap to at least 1, and NaN points also
    // become 4. Values at or above those floors are kept as given.
    const Case cases[] = {
        {2, 0, 4, 1},
        {std::numeric_limits<double>::quiet_NaN(), -3, 4, 1},
        {-50, 1, 4, 1},
        {4, 5, 4, 5},
        {36.5, 2, 36.5, 2},
    };
    for (const Case& c : cases) {
        ScrollTickAccumulator acc(c.points, 0.022, c.cap);
        EXPECT_EQ(acc.pointsPerTick, c.wantPoints);
        EXPECT_EQ(acc.maxTicksPerEvent, c.wantCap);
        EXPECT_EQ(acc.accumulated, 0);
        EXPECT_EQ(acc.lastDirection, 0);
        // Minus infinity lets the first event pass the interval check at whatever time it arrives.
        EXPECT_EQ(acc.lastTickTime, -std::numeric_limits<double>::infinity());
        EXPECT_EQ(acc.lastEventTime, -std::numeric_limits<double>::infinity());
    }
    // A cap of 1 holds even for many whole ticks at once.
    ScrollTickAccumulator one(2, 0.022, 0);
    // The 2 points were raised to 4, so 40 points make ten whole ticks. One is given, nine are
    // discarded and the remainder is 0.
    EXPECT_EQ(one.ticks(kPoints, 40, 0.0), 1);
    EXPECT_EQ(one.accumulated, 0);
}

TEST(ScrollTickAccumulator, ResetForgetsTheGestureButKeepsTheSettings) {
    ScrollTickAccumulator acc(40, 0.5, 3);
    // 50 points at 40 per tick give one tick and leave 10, so there is a sum, a direction and a
    // tick time to forget. The last event comes 0.125 s after this tick, inside the 0.5 s
    // interval, and ticks because reset() cleared that time.
    EXPECT_EQ(acc.ticks(kPoints, 50, 1000.0), 1);
    acc.reset();
    EXPECT_EQ(acc.pointsPerTick, 40);
    EXPECT_EQ(acc.minimumInterval, 0.5);
    EXPECT_EQ(acc.maxTicksPerEvent, 3);
    EXPECT_EQ(acc.accumulated, 0);
    EXPECT_EQ(acc.lastDirection, 0);
    // The minimum interval no longer holds back the next tick.
    EXPECT_EQ(acc.ticks(kPoints, 40, 1000.125), 1);
}

} // namespace
} // namespace tocka
