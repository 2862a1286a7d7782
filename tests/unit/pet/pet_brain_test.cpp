/*
 * Checks the pet's moods, its gaze and the companion texts, with all times passed in as plain
 * seconds so no test waits. Clicks, scrolls and pats change a PetBrain and start moods that end at
 * a set time; mood(now) picks what shows, and nextChange(now) tells when to look again. Without
 * activity the pet yawns and then dozes. The gaze functions and companion texts keep no such state
 * and are checked through tables and single calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/pet/companion.h"
#include "core/pet/pet_brain.h"

namespace tocka {
namespace {

TEST(PetBrain, IdleTimeYawnsThenDozesAndAnyActivityWakes) {
    PetBrain brain(0);
    // The default delay is 120 s and the yawn fills the last 4 s before it. A phase begins exactly
    // at its boundary.
    EXPECT_EQ(brain.mood(115.9), PetMood::idle);
    EXPECT_EQ(brain.mood(116), PetMood::yawn);
    EXPECT_EQ(brain.mood(119.9), PetMood::yawn);
    EXPECT_EQ(brain.mood(120), PetMood::dozing);
    EXPECT_EQ(brain.nextChange(0), 116);
    // Strictly later than the time asked about: at 116 the answer is already 120. Once dozing,
    // nothing more is due without new activity.
    EXPECT_EQ(brain.nextChange(116), 120);
    EXPECT_EQ(brain.nextChange(120), std::nullopt);

    brain.scroll(0, 200); // no tick: not even activity
    EXPECT_EQ(brain.mood(200), PetMood::dozing);
    brain.reacts = false;
    // With reacts off a scroll starts no mood, but it still counts as activity and wakes the pet.
    brain.scroll(1, 200);
    EXPECT_EQ(brain.mood(200), PetMood::idle);

    PetBrain never(0);
    never.dozeAfter = std::nullopt;
    EXPECT_EQ(never.mood(1e9), PetMood::idle);
    EXPECT_EQ(never.nextChange(0), std::nullopt);

    PetBrain shortDoze(0);
    shortDoze.dozeAfter = 8;
    EXPECT_EQ(shortDoze.mood(7.9), PetMood::idle); // 8 s or less: no yawn
    EXPECT_EQ(shortDoze.mood(8), PetMood::dozing);

    // A hand-edited doze delay at the 64-bit limit of minutes never dozes and stays finite.
    PetBrain huge(0);
    // Converted to double before multiplying, since the product of about 5.5e20 would overflow a
    // 64-bit integer.
    huge.dozeAfter = static_cast<double>(std::numeric_limits<std::int64_t>::max()) * 60;
    EXPECT_EQ(huge.mood(1e12), PetMood::idle);
    ASSERT_TRUE(huge.nextChange(0).has_value());
    EXPECT_GT(*huge.nextChange(0), 1e20);
}

TEST(PetBrain, ClicksPickOneMoodByTheFirstRuleThatHolds) {
    PetBrain brain(0);
    // Seven clicks at one instant stay one short of the limit, so each only bounces.
    for (int i = 0; i < 7; ++i) brain.click(PetClick::primary, 10);
    EXPECT_EQ(brain.mood(10), PetMood::bounce);
    brain.click(PetClick::primary, 10); // 8th in the window
    EXPECT_EQ(brain.mood(10), PetMood::excited);
    EXPECT_EQ(brain.mood(11.59), PetMood::excited);
    EXPECT_EQ(brain.mood(11.6), PetMood::idle); // exactly at the end time: over
    // The earliest end of a running mood, here the bounce at 10 + 0.45, although excited hides it
    // until 11.6. A caller may therefore be told to look again when nothing visible changes.
    EXPECT_EQ(brain.nextChange(10), 10.45);

    PetBrain right(0);
    right.click(PetClick::primary, 1);
    right.click(PetClick::secondary, 1.1);
    EXPECT_EQ(right.mood(1.1), PetMood::surprised);
    right.click(PetClick::primary, 1.2); // sets bounce, surprise keeps showing
    EXPECT_EQ(right.mood(1.5), PetMood::surprised);
    // Written as a sum so that it rounds to the same double as the brain's own addition.
    EXPECT_EQ(right.bounceUntil, 1.2 + 0.45); // set, and over before the surprise is
    EXPECT_EQ(right.mood(2.0), PetMood::idle);

    PetBrain counting(0);
    counting.reacts = false;
    // Clicks 10 s apart never fill the window for rapid clicks. They are counted although reacts
    // is off, so the next one is number 1000; it is also a multiple of 25, and celebrating takes
    // precedence over winking.
    for (int i = 1; i <= 999; ++i) counting.click(PetClick::other, i * 10.0);
    EXPECT_EQ(counting.clickCount, 999);
    EXPECT_EQ(counting.mood(9990), PetMood::idle);
    counting.reacts = true;
    counting.click(PetClick::primary, 10000); // the 1000th: celebrates, though also a 25th
    EXPECT_EQ(counting.mood(10002.39), PetMood::celebrate);

    PetBrain winking(0);
    for (int i = 1; i <= 24; ++i) winking.click(PetClick::primary, i * 10.0);
    winking.click(PetClick::primary, 250);
    EXPECT_EQ(winking.mood(250.69), PetMood::wink);
    EXPECT_EQ(winking.mood(250.7), PetMood::idle);

    PetBrain saturated(0);
    // The counter stops at its maximum; one more step would be signed overflow, which is undefined
    // in C++.
    saturated.clickCount = std::numeric_limits<std::int64_t>::max();
    saturated.click(PetClick::primary, 1);
    EXPECT_EQ(saturated.clickCount, std::numeric_limits<std::int64_t>::max());
}

TEST(PetBrain, ScrollTicksInTheWindowMakeItDizzyAndStartOver) {
    PetBrain brain(0);
    brain.scroll(20, 0);
    // Together the two scrolls make 40 ticks, enough for dizzy. The list is then emptied, so the
    // same ticks cannot set it off again.
    brain.scroll(20, 2.0); // the first is exactly 2 s old and stays
    EXPECT_EQ(brain.mood(2.0), PetMood::dizzy);
    EXPECT_TRUE(brain.recentScroll.empty());
    brain.scroll(39, 2.5); // a fresh 40 are needed
    EXPECT_EQ(brain.mood(3.81), PetMood::idle);
    // 39 + 1 ticks within 1.4 s reach 40 again, after the first dizziness has passed.
    brain.scroll(1, 3.9);
    EXPECT_EQ(brain.mood(3.9), PetMood::dizzy);

    PetBrain late(0);
    late.scroll(20, 0);
    // The first scroll is now 2.01 s old and drops out, leaving 20 ticks.
    late.scroll(20, 2.01);
    EXPECT_EQ(late.mood(2.01), PetMood::idle);

    // A flood of scroll events keeps the list to the window and the sum 64-bit.
    PetBrain flood(0);
    flood.dizzyTicks = std::numeric_limits<std::int64_t>::max();
    // Two such scrolls add up to one less than the maximum, still below the limit; adding a third
    // plainly would overflow, so the sum has to be capped.
    for (int i = 0; i < 100000; ++i) flood.scroll(std::numeric_limits<std::int64_t>::max() / 2, i * 1e-5);
    EXPECT_LE(flood.recentScroll.size(), 1u);
    PetBrain clicks(0);
    for (int i = 0; i < 10000; ++i) clicks.click(PetClick::primary, i * 0.001);
    // Clicks arrive 1 ms apart, so 3002 entries cover about 3 s. The list must shed older ones
    // instead of growing to 10000.
    EXPECT_LE(clicks.recentClicks.size(), 3002u);
}

TEST(PetBrain, APatGivesLove) {
    PetBrain brain(0);
    brain.pat(5);
    EXPECT_EQ(brain.mood(6.59), PetMood::love);
    EXPECT_EQ(brain.mood(6.6), PetMood::idle);
    EXPECT_EQ(brain.nextChange(5), 6.6);
}

TEST(PetGaze, OffsetAndSteps) {
    struct Case {
        PetVector eye, target;
        double reach;
        PetVector expected;
    };
    const std::vector<Case> cases{
        {{0, 0}, {0.5, 0}, 10, {0, 0}},  // within half a point
        {{0, 0}, {0.6, 0}, 0, {0.6, 0}}, // reach 0 counts as 1
        {{0, 0}, {20, 0}, 10, {1, 0}},   // twice the reach: a unit vector
        {{0, 0}, {0, -5}, 10, {0, -0.5}},
    };
    for (const Case& c : cases) {
        // The distance is divided by the reach and limited to length 1: -5 over 10 gives -0.5.
        const PetVector v = PetGaze::offset(c.eye, c.target, c.reach);
        EXPECT_NEAR(v.x, c.expected.x, 1e-12);
        EXPECT_NEAR(v.y, c.expected.y, 1e-12);
    }
    // Values snap to steps of 0.05 with halves going away from zero, and y changes sign: 0.024
    // becomes 0, while 0.025 becomes 0.05 and then -0.05.
    EXPECT_EQ(PetGaze::quantizedFlipped({0.024, 0.025}), (PetVector{0, -0.05}));
    EXPECT_EQ(PetGaze::quantizedFlipped({-0.025, -1}), (PetVector{-0.05, 1}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A target that is not a number gives no offset, so NaN cannot spread into the drawing
    // position.
    EXPECT_EQ(PetGaze::offset({0, 0}, {nan, 1e308}, 10), (PetVector{0, 0}));
}

TEST(Companion, TextsLinesAndReadouts) {
    using M = CompanionMoment;
    // The third argument is the streak in days and the fourth the click count. Some lines insert
    // the number and others are fixed, as the next one shows with a count of 5.
    EXPECT_EQ(CompanionTexts::lines(Companion::zib, M::thousandClicks, 0, 2000), "2000 clicks. My feet are tired.");
    EXPECT_EQ(CompanionTexts::lines(Companion::rill, M::thousandClicks, 0, 5), "A thousand. I felt every one.");
    EXPECT_EQ(CompanionTexts::lines(Companion::rill, M::longStreak, 14, 0), "14 days in a row. That is a habit now.");
    EXPECT_EQ(CompanionTexts::lines(Companion::zib, M::dizzy, 0, 0), "Whoa. Slower scrolling, please.");
    EXPECT_EQ(CompanionTexts::lines(Companion::spool, M::dizzy, 0, 0), std::nullopt);
    EXPECT_EQ(CompanionTexts::lines(Companion::rill, M::firstRecording, 0, 0), std::nullopt);
    // A long streak has no line from these four, even with a valid number of days.
    for (Companion c : {Companion::zib, Companion::thock, Companion::spool, Companion::dial})
        EXPECT_EQ(CompanionTexts::lines(c, M::longStreak, 70, 0), std::nullopt);
    EXPECT_EQ(fromRaw<Companion>("Zib"), std::nullopt);
    EXPECT_EQ(CompanionTexts::skill(Companion::thock).title, "Today\u2019s count");

    struct Case {
        double seconds;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds are cut, not rounded, and minutes run on past 60 without hours. Negative values and
    // NaN read as zero, and huge ones stop at 2147483647 minutes, because converting an
    // out-of-range double to an integer is undefined.
    for (const Case& c : std::vector<Case>{{0, "0:00"}, {59.99, "0:59"}, {61, "1:01"}, {75.9, "1:15"}, {3600, "60:00"},
                                           {-5, "0:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"},
                                           {-inf, "0:00"}, {inf, "2147483647:00"}, {1e300, "2147483647:00"}}) {
        CompanionReadout r;
        r.recordingSeconds = c.seconds;
        EXPECT_EQ(r.recordingText(), c.text) << c.seconds;
    }
    CompanionReadout r;
    r.todayClicks = 9999;
    EXPECT_EQ(r.clicksLegend(), "9999");
    // Anything above 9999 is shown as "9999+", which keeps the legend short; 9999 itself has no
    // plus.
    r.todayClicks = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(r.clicksLegend(), "9999+");
    // A single day is not yet a streak, so it gets no badge.
    r.streakDays = 1;
    EXPECT_EQ(r.streakBadge(), std::nullopt);
    r.streakDays = 123;
    EXPECT_EQ(r.streakBadge(), "123d");
}

} // namespace
} // namespace tocka
