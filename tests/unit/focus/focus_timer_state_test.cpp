/*
 * Checks the focus countdown, its stored form, the daily totals and the texts shown for them. The
 * timer reads no clock: each call is given the current date and returns a transition that says
 * which stretch of focus to count and whether the countdown ended. Totals take such stretches and
 * divide them among calendar days. Stored values may have been edited by hand, so decoding,
 * repairing and formatting are tried with missing, mistyped and enormous input.
 */
#include <gtest/gtest.h>

#include "core/focus/focus_timer_settings.h"
#include "core/focus/focus_timer_state.h"
#include "core/focus/focus_totals.h"
#include "core/foundation/calendar.h"

namespace tocka {
namespace {

using Phase = FocusTimerState::Phase;

// 10:00:00 on some day, in UTC.
constexpr Date kTen = 1'741'341'600.0; // 2025-03-07 10:00:00 UTC
constexpr Date minutesAfterTen(double m) { return kTen + m * 60; }

TEST(FocusTimerState, RunsPausesResumesAndFinishesFromGivenDates) {
    FocusTimerState s(1500);
    EXPECT_EQ(s.start(kTen), FocusTimerState::Transition{});
    EXPECT_EQ(s.endsAt, minutesAfterTen(25));
    EXPECT_EQ(s.segmentStart, kTen);
    // What is left comes from the stored end: 25 - 10 = 15 minutes, or 900 s. Progress is the
    // elapsed part, 600 / 1500 = 0.4.
    EXPECT_DOUBLE_EQ(s.remaining(minutesAfterTen(10)), 900);
    EXPECT_DOUBLE_EQ(s.progress(minutesAfterTen(10)), 0.4);

    // Start while running keeps the end.
    s.start(minutesAfterTen(5));
    EXPECT_EQ(s.endsAt, minutesAfterTen(25));

    // Pausing closes the running segment and hands it to the caller to count. The fixed end is
    // replaced by a remainder, since the end would go stale while time passes.
    FocusTimerState::Transition paused = s.pause(minutesAfterTen(10));
    EXPECT_EQ(paused.focused, (DateInterval{kTen, minutesAfterTen(10)}));
    EXPECT_FALSE(paused.finished);
    EXPECT_EQ(s.phase, Phase::paused);
    EXPECT_EQ(s.pausedRemaining, 900);
    EXPECT_FALSE(s.endsAt);

    EXPECT_EQ(s.start(minutesAfterTen(20)), FocusTimerState::Transition{});
    // The 15 minutes left are added to the moment of resuming: 20 + 15 = 35.
    EXPECT_EQ(s.endsAt, minutesAfterTen(35));
    // A new segment begins here, so the ten minutes of pause are not counted as focus.
    EXPECT_EQ(s.segmentStart, minutesAfterTen(20));

    // The end itself counts as reached, while one second earlier nothing changes.
    EXPECT_EQ(s.tick(minutesAfterTen(35) - 1), FocusTimerState::Transition{});
    FocusTimerState::Transition done = s.tick(minutesAfterTen(35));
    EXPECT_TRUE(done.finished);
    EXPECT_EQ(done.focused, (DateInterval{minutesAfterTen(20), minutesAfterTen(35)}));
    EXPECT_EQ(s.phase, Phase::finished);
    // Comparing whole states shows that finishing clears the end, the remainder and the segment
    // start but keeps the length.
    EXPECT_EQ(s, FocusTimerState([] {
                  FocusTimerState f(1500);
                  f.phase = Phase::finished;
                  return f;
              }()));
}

// The app may be told late that the end has passed, for example after the computer slept. The
// counted stretch is then cut at minute 25, whichever call notices it first.
TEST(FocusTimerState, LateTickPauseAndResetCountOnlyUpToTheEnd) {
    FocusTimerState late(1500);
    late.start(kTen);
    EXPECT_EQ(late.tick(minutesAfterTen(40)), (FocusTimerState::Transition{DateInterval{kTen, minutesAfterTen(25)}, true}));

    FocusTimerState pausedLate(1500);
    pausedLate.start(kTen);
    FocusTimerState::Transition p = pausedLate.pause(minutesAfterTen(30));
    // A pause that comes after the end finishes the countdown instead, because there is no time
    // left to resume.
    EXPECT_TRUE(p.finished);
    EXPECT_EQ(pausedLate.phase, Phase::finished);
    EXPECT_FALSE(pausedLate.pausedRemaining);

    FocusTimerState resetLate(1500);
    resetLate.start(kTen);
    // Reset still reports the focused time up to the end, but with finished false, unlike a late
    // tick or pause.
    EXPECT_EQ(resetLate.reset(minutesAfterTen(30)),
              (FocusTimerState::Transition{DateInterval{kTen, minutesAfterTen(25)}, false}));
    EXPECT_EQ(resetLate.phase, Phase::idle);
    EXPECT_EQ(resetLate.duration, 1500);

    FocusTimerState resetRunning(1500);
    resetRunning.start(kTen);
    EXPECT_EQ(resetRunning.reset(minutesAfterTen(3)).focused, (DateInterval{kTen, minutesAfterTen(3)}));

    FocusTimerState resetPaused(1500);
    resetPaused.start(kTen);
    resetPaused.pause(minutesAfterTen(3));
    // The three minutes were already reported by pause(), so reporting them again here would count
    // them twice.
    EXPECT_EQ(resetPaused.reset(minutesAfterTen(4)), FocusTimerState::Transition{});

    FocusTimerState instant(1500);
    instant.start(kTen);
    // A pause at the very moment of starting has no length and gives no interval rather than an
    // empty one.
    EXPECT_EQ(instant.pause(kTen).focused, std::nullopt);
}

TEST(FocusTimerState, LengthIsKeptInRangeAndOnlySetWhenStopped) {
    struct Case {
        double asked;
        double got;
    };
    // Lengths are held between 60 s and 10,800 s (three hours). A value outside is moved to the
    // nearer limit and still accepted, so setDuration returns true, and the constructor applies
    // the same limits.
    for (const Case& c : {Case{30, 60}, Case{20'000, 10'800}, Case{1500, 1500}, Case{-5, 60}}) {
        FocusTimerState s;
        EXPECT_TRUE(s.setDuration(c.asked));
        EXPECT_EQ(s.duration, c.got) << c.asked;
        EXPECT_EQ(FocusTimerState(c.asked).duration, c.got);
    }
    FocusTimerState running;
    running.start(kTen);
    // A running or paused countdown refuses a new length, because its end or remainder was worked
    // out from the old one.
    EXPECT_FALSE(running.setDuration(600));
    running.pause(kTen + 5);
    EXPECT_FALSE(running.setDuration(600));
    EXPECT_EQ(running.duration, 1500);

    FocusTimerState finished;
    finished.start(kTen);
    finished.tick(minutesAfterTen(30));
    // The copy lets both ways out of the finished phase be tried: starting again with the full
    // length (31 + 25 = 56), and setting a new length, which returns to idle.
    FocusTimerState restarted = finished;
    restarted.start(minutesAfterTen(31));
    EXPECT_EQ(restarted.endsAt, minutesAfterTen(56));
    EXPECT_TRUE(finished.setDuration(600));
    EXPECT_EQ(finished.phase, Phase::idle);
}

TEST(FocusTimerState, JsonFormKeepsOnlyPresentFieldsAndDecodesStrictly) {
    EXPECT_EQ(FocusTimerState().toJson(), (nlohmann::json{{"phase", "idle"}, {"duration", 1500}}));
    FocusTimerState running;
    running.start(fromReferenceDate(1000));
    // Dates are stored as seconds from the reference date, not from 1970: a start at 1000 plus
    // 1500 gives 2500. The unused remainder is left out rather than written as null.
    EXPECT_EQ(running.toJson(),
              (nlohmann::json{{"phase", "running"}, {"duration", 1500}, {"endsAt", 2500}, {"segmentStart", 1000}}));
    EXPECT_EQ(FocusTimerState::fromJson(running.toJson()), running);

    // A paused state without its remainder resumes with the whole length.
    std::optional<FocusTimerState> paused = FocusTimerState::fromJson({{"phase", "paused"}, {"duration", 600}});
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->remaining(kTen), 600);
    paused->start(kTen);
    EXPECT_EQ(paused->endsAt, kTen + 600);

    // Phase and length are required. An optional field may be absent, but one of the wrong type,
    // such as a text for endsAt, rejects the whole record.
    for (const nlohmann::json& bad : {nlohmann::json{{"duration", 60}}, nlohmann::json{{"phase", "idle"}},
                                      nlohmann::json{{"phase", "sleeping"}, {"duration", 60}},
                                      nlohmann::json{{"phase", "idle"}, {"duration", "25"}},
                                      nlohmann::json{{"phase", "running"}, {"duration", 60}, {"endsAt", "x"}}})
        EXPECT_FALSE(FocusTimerState::fromJson(bad)) << bad.dump();
}

// Hand-edited records: nothing shows or counts more than the length, nothing ticks forever.
TEST(FocusTimerState, RepairKeepsHandEditedValuesWithinTheLength) {
    const Date now = kTen;
    const Date year1900 = -2'208'988'800.0;
    const Date year3000 = 32'503'680'000.0;
    struct Case {
        const char* name;
        FocusTimerState stored;
        Phase phase;
        double remainingAtMost;
    };
    // Fields are set directly because the constructor would bring the length into range and hide
    // the values that repaired() has to handle.
    auto state = [](Phase phase, double duration, std::optional<Date> endsAt, std::optional<double> paused,
                    std::optional<Date> segment) {
        FocusTimerState s;
        s.phase = phase;
        s.duration = duration;
        s.endsAt = endsAt;
        s.pausedRemaining = paused;
        s.segmentStart = segment;
        return s;
    };
    // A running state without an end could never finish, so it becomes idle. An end in the year
    // 3000 keeps running, but with no more than the full length left.
    const std::vector<Case> cases{
        {"length 0", state(Phase::idle, 0, {}, {}, {}), Phase::idle, 60},
        {"length 1e300", state(Phase::idle, 1e300, {}, {}, {}), Phase::idle, 10'800},
        {"running without an end", state(Phase::running, 1500, {}, {}, now - 10), Phase::idle, 1500},
        {"ends in 3000", state(Phase::running, 1500, year3000, {}, now), Phase::running, 1500},
        {"pause above the length", state(Phase::paused, 1500, {}, 1e12, {}), Phase::paused, 1500},
    };
    for (const Case& c : cases) {
        FocusTimerState r = c.stored.repaired(now);
        EXPECT_EQ(r.phase, c.phase) << c.name;
        EXPECT_LE(r.remaining(now), c.remainingAtMost) << c.name;
        // Repairing twice at the same time must change nothing more, so a repaired record can be
        // stored and repaired again.
        EXPECT_EQ(r.repaired(now), r) << c.name;
    }

    // An end in 1900 with a segment years before it finishes at once and counts at most the length.
    FocusTimerState old = state(Phase::running, 1500, year1900, {}, year1900 - 5e8).repaired(now);
    FocusTimerState::Transition t = old.tick(now);
    EXPECT_TRUE(t.finished);
    ASSERT_TRUE(t.focused);
    EXPECT_LE(t.focused->duration(), 1500);
}

TEST(FocusTotals, SplitsAtMidnightAndListsRecentDays) {
    const CalendarHelper utc("UTC");
    auto at = [&](int day, int hour, int minute) { return *utc.date(2025, 3, day, hour, minute); };
    FocusTotals totals;
    totals.add({at(7, 10, 0), at(7, 10, 25)}, utc);
    totals.add({at(7, 10, 0), at(7, 10, 25)}, utc);
    // The same interval added twice counts twice: 2 * 1500 s. Totals do not look for duplicates,
    // so the caller must add each stretch once.
    EXPECT_EQ(totals.days["2025-03-07"], 3000);

    FocusTotals overMidnight;
    overMidnight.add({at(7, 23, 50), at(8, 0, 20)}, utc);
    // Ten minutes fall before midnight and twenty after it. Comparing the whole map also shows
    // that no other day was created.
    EXPECT_EQ(overMidnight.days, (std::map<std::string, double>{{"2025-03-07", 600}, {"2025-03-08", 1200}}));

    FocusTotals threeDays;
    threeDays.add({at(7, 22, 0), at(9, 2, 0)}, utc);
    // The middle day is covered completely and gets 24 * 3600 = 86,400 s, with two hours on each
    // side.
    EXPECT_EQ(threeDays.days,
              (std::map<std::string, double>{{"2025-03-07", 7200}, {"2025-03-08", 86'400}, {"2025-03-09", 7200}}));

    FocusTotals atMidnight;
    atMidnight.add({at(8, 0, 0), at(8, 0, 30)}, utc);
    // Midnight belongs to the day it begins, so the day before gets no entry, not even one of 0.
    EXPECT_EQ(atMidnight.days, (std::map<std::string, double>{{"2025-03-08", 1800}}));

    FocusTotals empty;
    empty.add({at(8, 0, 0), at(8, 0, 0)}, utc);
    EXPECT_TRUE(empty.days.empty());

    std::vector<std::pair<Date, double>> week = overMidnight.recentDays(7, at(8, 12, 0), utc);
    ASSERT_EQ(week.size(), 7u);
    // The list runs from the oldest day to the current one, and each date keeps the time of day of
    // the date passed in. Seven days ending on the 8th begin on the 2nd, so index 5 is the 7th and
    // index 6 the 8th.
    EXPECT_EQ(week.front().first, at(2, 12, 0));
    EXPECT_EQ(week[5].second, 600);
    EXPECT_EQ(week[6].second, 1200);
    EXPECT_TRUE(overMidnight.recentDays(0, at(8, 12, 0), utc).empty());
}

TEST(FocusFormat, ClockAndMinutesTexts) {
    // The clock rounds up, so 00:00 appears only when nothing is left: 0.2 s shows as 00:01.
    // Negative input counts as 0, and huge input is cut to 1e15 s, which is 277777777777 hours, 46
    // minutes and 40 seconds.
    const std::vector<std::pair<double, std::string>> clocks{
        {0, "00:00"},     {0.2, "00:01"},      {59.2, "01:00"},  {1500, "25:00"},        {3599, "59:59"},
        {3599.5, "1:00:00"}, {10'800, "3:00:00"}, {-5, "00:00"}, {1e300, "277777777777:46:40"}};
    for (const auto& [seconds, text] : clocks) EXPECT_EQ(FocusFormat::clock(seconds), text) << seconds;
    // Minutes round to the nearest instead, and before hours are split off: 3570 s is 59.5
    // minutes, which becomes 60 and so "1 h".
    const std::vector<std::pair<double, std::string>> minutes{
        {0, "0 min"},  {29, "0 min"},    {30, "1 min"},        {1500, "25 min"}, {3570, "1 h"},
        {5400, "1 h 30 min"}, {7200, "2 h"}, {-100, "0 min"}, {9.2e18, "277777777777 h 47 min"}};
    for (const auto& [seconds, text] : minutes) EXPECT_EQ(FocusFormat::minutes(seconds), text) << seconds;
}

TEST(FocusTimerSettings, DecodesHandEditsWithoutLosingTheCountdown) {
    FocusTimerSettings defaults;
    EXPECT_EQ(FocusTimerSettings::fromJson(defaults.toJson()), defaults);

    nlohmann::json edited = defaults.toJson();
    edited["ambients"] = {{"brown", -1}, {"rain", 7}, {"cafe", "x"}};
    edited["customMinutes"] = 1e18;
    edited["ambientsOn"] = nlohmann::json::array();
    for (int i = 0; i < 10'000; ++i) edited["ambientsOn"].push_back("kind" + std::to_string(i));
    std::optional<FocusTimerSettings> read = FocusTimerSettings::fromJson(edited);
    ASSERT_TRUE(read);
    // An entry that is not a number is dropped alone. Numbers outside the usual range are kept as
    // they are, so code that reads them must limit them itself.
    EXPECT_EQ(read->ambients, (std::map<std::string, double>{{"brown", -1}, {"rain", 7}}));
    EXPECT_EQ(read->customMinutes, 1'000'000'000'000'000'000);
    EXPECT_EQ(read->ambientsOn.size(), 10'000u);

    nlohmann::json badTimer = defaults.toJson();
    badTimer["timer"]["duration"] = "25";
    std::string why;
    // A broken timer rejects all the settings, unlike a broken ambient entry, and the reason names
    // the field.
    EXPECT_FALSE(FocusTimerSettings::fromJson(badTimer, &why));
    EXPECT_NE(why.find("timer"), std::string::npos);
}

} // namespace
} // namespace tocka
