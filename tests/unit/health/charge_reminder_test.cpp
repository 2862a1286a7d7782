/*
 * Drives a charge reminder through sequences of readings and compares its answer after each one.
 * The reminder keeps state between calls to update: it alerts on reaching a threshold, then stays
 * silent until the charge has moved back by a margin or the power state has changed. What a step
 * expects therefore depends on the steps before it, and their order matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "core/health/charge_reminder.h"

namespace tocka {
namespace {

using Kind = ChargeReminder::Alert::Kind;

// One reading and the answer it must give; nullopt means the reminder has to stay silent.
struct Step {
    std::int64_t percent;
    bool pluggedIn;
    std::optional<ChargeReminder::Alert> alert;
};

// The reminder is taken by value because update changes it, so each run starts from the state it
// was handed. A mismatch does not stop the loop, and later failures may just follow from the
// first.
void run(ChargeReminder r, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto got = r.update(steps[i].percent, steps[i].pluggedIn);
        EXPECT_EQ(got, steps[i].alert) << "step " << i << " (" << steps[i].percent << "%, "
                                       << (steps[i].pluggedIn ? "plugged in" : "on battery") << ")";
    }
}

TEST(ChargeReminderTest, UnplugOncePerCrossing) {
    run(ChargeReminder::make(80, 20), {
                                          {80, true, ChargeReminder::Alert{Kind::unplug, 80}},
                                          {80, true, std::nullopt},
                                          {81, true, std::nullopt},
                                          {78, true, std::nullopt}, // not past the margin
                                          {80, true, std::nullopt},
                                          {77, true, std::nullopt}, // re-armed
                                          {80, true, ChargeReminder::Alert{Kind::unplug, 80}},
                                          {85, false, std::nullopt}, // unplugging re-arms at once
                                          {80, true, ChargeReminder::Alert{Kind::unplug, 80}},
                                      });
    // A jump from 50 to 95 never lands on 80 and still alerts, carrying the percent read and not
    // the threshold.
    run(ChargeReminder::make(80, 20), {{50, true, std::nullopt}, {95, true, ChargeReminder::Alert{Kind::unplug, 95}}});
}

TEST(ChargeReminderTest, PlugInOncePerCrossing) {
    // The margin mirrors the one for unplugging: 21 is too close to 20 to re-arm, 23 is far
    // enough. Plugging in at 5 re-arms silently, so the next reading on battery alerts although
    // the charge has not moved.
    run(ChargeReminder::make(80, 20), {
                                          {20, false, ChargeReminder::Alert{Kind::plugIn, 20}},
                                          {19, false, std::nullopt},
                                          {0, false, std::nullopt},
                                          {21, false, std::nullopt},
                                          {20, false, std::nullopt},
                                          {23, false, std::nullopt}, // re-armed
                                          {20, false, ChargeReminder::Alert{Kind::plugIn, 20}},
                                          {5, true, std::nullopt}, // power re-arms it
                                          {5, false, ChargeReminder::Alert{Kind::plugIn, 5}},
                                      });
}

TEST(ChargeReminderTest, ThresholdsAtTheEndsOfTheRangeDoNotOverflow) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // With the thresholds swapped to the far ends, 50 is past both of them. The lowest value less
    // a margin, or the highest plus one, does not fit 64 bits, and signed overflow is undefined
    // behaviour.
    run(ChargeReminder::make(min, max), {{50, true, ChargeReminder::Alert{Kind::unplug, 50}},
                                         {50, true, std::nullopt},
                                         {50, false, ChargeReminder::Alert{Kind::plugIn, 50}},
                                         {50, false, std::nullopt}});
    ChargeReminder r = ChargeReminder::make(max, min);
    // A negative margin turns the subtraction round: max - min does not fit either. The reading of
    // 50 reaches neither threshold, so silence is right for both power states.
    r.rearmMargin = min;
    EXPECT_EQ(r.update(50, true), std::nullopt);
    EXPECT_EQ(r.update(50, false), std::nullopt);
}

} // namespace
} // namespace tocka
