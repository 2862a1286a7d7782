/*
 * Checks the wording of the time left, the end of a timed session and the choice of a reason to
 * stay awake. Times are plain numbers of seconds passed in as arguments, so no test waits or reads
 * a clock. A session built from a duration and a start time goes into a policy, which weighs it
 * against the running apps and the power state.
 */
#include "core/keep_awake/keep_awake_session.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

// Minutes are rounded up before they are split into hours: 61 s reads 2 min, and 3541 s is already
// 60 min, shown as 1 h.
TEST(KeepAwakeSessionTest, TimeLeftTexts) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {-5, "Ending"},  {0, "Ending"},           {30, "Under a minute left"}, {59.5, "Under a minute left"},
        {60, "1 min left"}, {61, "2 min left"},   {899, "15 min left"},        {3540, "59 min left"},
        {3541, "1 h left"}, {3600, "1 h left"},   {3601, "1 h 01 min left"},   {3660, "1 h 01 min left"},
        {5400, "1 h 30 min left"}, {7200, "2 h left"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepAwakeSession::formatRemaining(c.seconds), c.text) << c.seconds;
}

TEST(KeepAwakeSessionTest, DurationsAndSessions) {
    EXPECT_EQ(KeepAwakeDurations::title(KeepAwakeDuration::hour1), "1 hour");
    EXPECT_EQ(KeepAwakeDurations::seconds(KeepAwakeDuration::minutes15), 900);
    EXPECT_EQ(KeepAwakeDurations::seconds(KeepAwakeDuration::untilOff), std::nullopt);
    EXPECT_EQ(KeepAwakeDurations::fromRawValue("hours2"), KeepAwakeDuration::hours2);
    EXPECT_EQ(KeepAwakeDurations::fromRawValue("HOUR1"), std::nullopt);
    EXPECT_EQ(KeepAwakeDurations::fromRawValue(""), std::nullopt);

    const KeepAwakeSession timed = KeepAwakeSession::start(KeepAwakeDuration::hour1, 1000);
    EXPECT_EQ(timed.endsAt, 4600);
    EXPECT_EQ(timed.remainingText(1000), "1 h left");
    // Its end equals now.
    EXPECT_TRUE(timed.hasEnded(4600));
    EXPECT_EQ(timed.remaining(4600), 0);
    EXPECT_EQ(timed.remaining(9000), 0);
    EXPECT_EQ(timed.remainingText(4600), "Ending");
    // The outer parentheses keep the macro from splitting its argument at the commas inside the
    // braces. Power is on here, but the policy's own power switch is false, so the ended session
    // leaves no reason.
    EXPECT_FALSE((KeepAwakePolicy{timed, {}, false}.reason(4600, {}, true)));

    const KeepAwakeSession open = KeepAwakeSession::start(KeepAwakeDuration::untilOff, 1000);
    EXPECT_EQ(open.remaining(1e12), std::nullopt);
    EXPECT_FALSE(open.hasEnded(1e12));
    EXPECT_EQ(open.remainingText(1e12), "Until turned off");
}

// A running manual session wins over a watched app and power that hold at the same moment. When
// both watched apps run, com.a.app is reported although com.b.app is listed first.
TEST(KeepAwakeSessionTest, TheDecision) {
    using R = std::optional<KeepAwakeReason>;
    const R manual = KeepAwakeReason{KeepAwakeReason::Manual{}};
    const R power = KeepAwakeReason{KeepAwakeReason::Power{}};
    const KeepAwakeSession open = KeepAwakeSession::start(KeepAwakeDuration::untilOff, 0);
    // The cases are decided at time 1000, after this session's end at 0 + 900.
    const KeepAwakeSession ended = KeepAwakeSession::start(KeepAwakeDuration::minutes15, 0);
    struct Case {
        KeepAwakePolicy policy;
        std::set<std::string> running;
        bool onPower;
        R expected;
    } cases[] = {
        {{open, {"com.a.app"}, true}, {"com.a.app"}, true, manual},
        {{std::nullopt, {"com.b.app", "com.a.app"}, false}, {"com.b.app", "com.a.app", "x"}, false,
         KeepAwakeReason{KeepAwakeReason::App{"com.a.app"}}},
        {{ended, {}, true}, {}, true, power},
        {{ended, {}, true}, {}, false, std::nullopt},
        {{std::nullopt, {}, false}, {"com.a.app"}, true, std::nullopt},
        {{std::nullopt, {"com.a.app"}, false}, {"com.b.app"}, true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.policy.reason(1000, c.running, c.onPower), c.expected);
}

} // namespace
} // namespace tocka
