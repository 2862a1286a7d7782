/*
 * Checks how the haptic planner turns an event, a quiet flag and a time into a list of pulse
 * offsets. The planner carries the time of the last pulse and the notch count from one call to the
 * next, so the order and the times of the calls matter, and table rows each start with a new
 * planner. Its settings can be replaced between calls without losing those two values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/click/haptic_planner.h"

namespace tocka {
namespace {

// Copies the plan into a vector so that it can be compared with the constants below; an empty
// vector means no pulse. The planner is taken by reference because planning changes its state.
std::vector<double> pulses(HapticPlanner& planner, const HapticEvent& event, bool quiet, double now) {
    const HapticPulses result = planner.plan(event, quiet, now);
    return {result.begin(), result.end()};
}

// A base with all switches on and quiet ignored, so that a test changes just the setting it is
// about. The values are set one by one because a default record has enabled and clicks off.
HapticSettings allOn() {
    HapticSettings s;
    s.enabled = true;
    s.clicks = true;
    s.scroll = true;
    s.scrollEvery = 1;
    s.flourishes = true;
    s.shortcuts = true;
    s.recording = true;
    s.followQuiet = false;
    return s;
}

const HapticEvent kEveryKind[] = {HapticEvent::click(),    HapticEvent::doubleClick(), HapticEvent::longPress(),
                                  HapticEvent::shortcut(), HapticEvent::recording(),   HapticEvent::scroll(1)};

using P = std::vector<double>;
// Offsets are seconds after the event. The second pulse of kTwo comes one pulseSpacing later,
// which is why a double click at 0.0 leaves lastPulse at 0.09.
const P kNone{};
const P kOne{0.0};
const P kTwo{0.0, HapticPlanner::pulseSpacing};

TEST(HapticPlanner, DefaultsMatchThePreferences) {
    const HapticSettings s;
    EXPECT_FALSE(s.enabled);
    EXPECT_FALSE(s.clicks);
    EXPECT_TRUE(s.scroll);
    EXPECT_EQ(s.scrollEvery, 1);
    EXPECT_TRUE(s.flourishes);
    EXPECT_TRUE(s.shortcuts);
    EXPECT_TRUE(s.recording);
    EXPECT_FALSE(s.followQuiet);
    const HapticPlanner planner(s);
    EXPECT_EQ(planner.minimumGap, 0.03);
    // Minus infinity lets the first event pass the gap check whatever its time, even at 0.0.
    EXPECT_EQ(planner.lastPulse, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(planner.notches, 0);
}

TEST(HapticPlanner, DisabledOrQuietGivesNothingAndCountsNoNotches) {
    HapticSettings off = allOn();
    off.enabled = false;
    HapticSettings followsQuiet = allOn();
    followsQuiet.followQuiet = true;
    for (const auto& [settings, quiet] : {std::pair{off, false}, std::pair{off, true}, std::pair{followsQuiet, true}}) {
        HapticPlanner planner(settings);
        double t = 1000.0;
        for (const HapticEvent& event : kEveryKind) {
            // The steps of one second are far above the gap of 0.03, so an empty plan here comes
            // from the switch or from quiet and not from the gap.
            EXPECT_EQ(pulses(planner, event, quiet, t += 1), kNone) << static_cast<int>(event.kind);
        }
        // The events include scroll(1), so a count of zero shows that the scroll was dropped
        // before it was counted. A scroll that only the gap rejects is counted.
        EXPECT_EQ(planner.notches, 0);
        EXPECT_EQ(planner.lastPulse, -std::numeric_limits<double>::infinity());
    }
    // Quiet alone does not stop pulses.
    HapticPlanner planner(allOn());
    double t = 1000.0;
    for (const HapticEvent& event : kEveryKind) EXPECT_NE(pulses(planner, event, true, t += 1), kNone);
}

TEST(HapticPlanner, ChoosesThePatternFromTheSwitches) {
    struct Case { HapticEvent event; bool clicks, flourishes, shortcuts, recording, scroll; P want; };
    // A double click gives two pulses with clicks and flourishes both on, and one with either of
    // them alone. The other kinds each depend on one switch: a long press on flourishes, for
    // example, whatever clicks says.
    const Case cases[] = {
        {HapticEvent::click(), true, false, false, false, false, kOne},
        {HapticEvent::click(), false, true, true, true, true, kNone},
        {HapticEvent::doubleClick(), true, true, false, false, false, kTwo},
        {HapticEvent::doubleClick(), false, true, false, false, false, kOne},
        {HapticEvent::doubleClick(), true, false, false, false, false, kOne},
        {HapticEvent::doubleClick(), false, false, true, true, true, kNone},
        {HapticEvent::longPress(), false, true, false, false, false, kOne},
        {HapticEvent::longPress(), true, false, true, true, true, kNone},
        {HapticEvent::shortcut(), false, false, true, false, false, kTwo},
        {HapticEvent::shortcut(), true, true, false, true, true, kNone},
        {HapticEvent::recording(), false, false, false, true, false, kOne},
        {HapticEvent::recording(), true, true, true, false, true, kNone},
        {HapticEvent::scroll(1), false, false, false, false, true, kOne},
        {HapticEvent::scroll(1), true, true, true, true, false, kNone},
    };
    for (const Case& c : cases) {
        HapticSettings s = allOn();
        s.clicks = c.clicks;
        s.flourishes = c.flourishes;
        s.shortcuts = c.shortcuts;
        s.recording = c.recording;
        s.scroll = c.scroll;
        HapticPlanner planner(s);
        EXPECT_EQ(pulses(planner, c.event, false, 1000.0), c.want)
            << "kind " << static_cast<int>(c.event.kind) << " clicks " << c.clicks << " flourishes " << c.flourishes;
    }
}

TEST(HapticPlanner, MinimumGapIsMeasuredFromTheLastPulse) {
    // Times from 0 keep the differences exact (0.03 - 0 == 0.03, 0.12 - 0.09 == 0.03).
    HapticPlanner quickClicks(allOn());
    EXPECT_EQ(pulses(quickClicks, HapticEvent::click(), false, 0.0), kOne);
    EXPECT_EQ(pulses(quickClicks, HapticEvent::click(), false, 0.02), kNone);
    // Measured from the rejected click at 0.02 the distance would be only 0.01, so this pulse
    // shows that a rejected event leaves lastPulse alone. A distance of exactly the gap is enough.
    EXPECT_EQ(pulses(quickClicks, HapticEvent::click(), false, 0.03), kOne);

    HapticPlanner afterDouble(allOn());
    EXPECT_EQ(pulses(afterDouble, HapticEvent::doubleClick(), false, 0.0), kTwo);
    EXPECT_EQ(afterDouble.lastPulse, 0.09);
    // This is 0.1 after the double click but only 0.01 after its second pulse, and the second
    // pulse is what counts.
    EXPECT_EQ(pulses(afterDouble, HapticEvent::click(), false, 0.1), kNone);
    EXPECT_EQ(afterDouble.lastPulse, 0.09);
    EXPECT_EQ(pulses(afterDouble, HapticEvent::click(), false, 0.12), kOne);
    EXPECT_EQ(afterDouble.lastPulse, 0.12);
}

TEST(HapticPlanner, PulsesWhenTheNotchCountCrossesAMultiple) {
    struct Case { std::int64_t every; std::vector<std::int64_t> ticks; std::vector<bool> want; std::int64_t notches; };
    // With every 3, ticks of 2, 2, 2 bring the count to 2, 4 and 6: the second step passes 3 and
    // the third reaches 6. Seven ticks at once pass both 3 and 6 but are planned as one event. A
    // value of 0 or -4 acts like 1.
    const Case cases[] = {
        {3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {false, false, true, false, false, true, false, false, true}, 9},
        {3, {7}, {true}, 7},
        {3, {2, 2, 2}, {false, true, true}, 6},
        {0, {1, 1, 1}, {true, true, true}, 3},
        {-4, {1, 2}, {true, true}, 3},
        {2, {0, -3, 1, 1}, {false, false, false, true}, 2}, // no ticks: no pulse, count unchanged
    };
    for (const Case& c : cases) {
        HapticSettings s = allOn();
        s.scrollEvery = c.every;
        HapticPlanner planner(s);
        std::vector<bool> got;
        double t = 1000.0;
        for (std::int64_t ticks : c.ticks) got.push_back(!planner.plan(HapticEvent::scroll(ticks), false, t += 1).empty());
        EXPECT_EQ(got, c.want) << "every " << c.every;
        EXPECT_EQ(planner.notches, c.notches) << "every " << c.every;
    }
}

TEST(HapticPlanner, RejectedScrollStillCountsAndSettingsChangesKeepState) {
    HapticPlanner planner(allOn());
    EXPECT_EQ(pulses(planner, HapticEvent::click(), false, 1000.0), kOne);
    EXPECT_EQ(pulses(planner, HapticEvent::scroll(2), false, 1000.0), kNone); // inside the gap
    EXPECT_EQ(planner.notches, 2);

    HapticSettings every4 = allOn();
    every4.scrollEvery = 4;
    planner.settings = every4;
    EXPECT_EQ(planner.notches, 2);
    EXPECT_EQ(planner.lastPulse, 1000.0);
    EXPECT_EQ(pulses(planner, HapticEvent::scroll(1), false, 1001.0), kNone); // 2 -> 3
    // Had the new settings reset the count, the two scrolls would have reached only 2 and no pulse
    // would come.
    EXPECT_EQ(pulses(planner, HapticEvent::scroll(1), false, 1002.0), kOne);  // 3 -> 4
}

TEST(HapticPlanner, NotchCountSaturatesInsteadOfOverflowing) {
    HapticPlanner planner(allOn());
    planner.notches = std::numeric_limits<std::int64_t>::max() - 1;
    // Adding 5 to a count one below the maximum stops at the maximum; the count still rose by one,
    // which is enough for a pulse.
    EXPECT_EQ(pulses(planner, HapticEvent::scroll(5), false, 1000.0), kOne);
    EXPECT_EQ(planner.notches, std::numeric_limits<std::int64_t>::max());
    // The count can't rise any further, so no multiple is crossed and there is no pulse, although
    // a whole second has passed.
    EXPECT_EQ(pulses(planner, HapticEvent::scroll(5), false, 1001.0), kNone);
    EXPECT_EQ(planner.notches, std::numeric_limits<std::int64_t>::max());
}

TEST(HapticEvent, ScrollEventsAreEqualOnlyWithEqualTicks) {
    EXPECT_EQ(HapticEvent::scroll(2), HapticEvent::scroll(2));
    EXPECT_NE(HapticEvent::scroll(2), HapticEvent::scroll(3));
    // The number 9 is ignored here, because ticks take part in the comparison for scroll events
    // only.
    EXPECT_EQ(HapticEvent::click(), (HapticEvent{HapticEvent::Kind::click, 9}));
    EXPECT_NE(HapticEvent::click(), HapticEvent::doubleClick());
}

} // namespace
} // namespace tocka
