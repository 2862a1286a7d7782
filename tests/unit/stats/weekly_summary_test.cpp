/*
 * Checks how stored daily click counts turn into a seven-day summary: totals, active days, streak,
 * busiest day, top app and the change against the seven days before. The fixture pins the calendar
 * to Berlin and the clock to a fixed moment, so day keys written as text sit at known distances
 * from today. Tests fill a StatsData with such keys, build the summary through the fixture and
 * compare its fields; the average test sets the fields by hand instead.
 */
#include "core/stats/weekly_summary.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tocka {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A week in Berlin ending on Tuesday 15 December 2026 at 15:30.
class WeeklySummaryTest : public ::testing::Test {
protected:
    // Must stay declared before now: members initialise in declaration order, and now's
    // initialiser already calls calendar.
    CalendarHelper calendar{"Europe/Berlin"};
    Date now = *calendar.date(2026, 12, 15, 15, 30);

    // Sets only left and apps. The other fields keep their defaults, so the day's clicks equal the
    // number passed in.
    static DayStats day(std::int64_t left, std::map<std::string, std::int64_t, std::less<>> apps = {}) {
        DayStats stats;
        stats.left = left;
        stats.apps = std::move(apps);
        return stats;
    }
    // Reads now at the time of the call, so a test may move the clock first, as the daylight
    // saving test does.
    WeeklySummary make(const StatsData& stats) const { return WeeklySummary::make(stats, now, calendar); }
};

TEST_F(WeeklySummaryTest, EmptyStatisticsGiveSevenQuietDaysAndNothingElse) {
    const WeeklySummary summary = make(StatsData{});
    ASSERT_EQ(summary.days.size(), 7u);
    // The list runs oldest first: k days back sits at index 6 - k, which puts today at days[6].
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(summary.days[std::size_t(6 - k)], (WeeklySummary::Day{*calendar.addingDays(-k, now), 0}));
    }
    EXPECT_EQ(summary.totalClicks, 0);
    EXPECT_EQ(summary.activeDays, 0);
    EXPECT_EQ(summary.busiestDay, std::nullopt);
    EXPECT_EQ(summary.topApp, std::nullopt);
    EXPECT_EQ(summary.streak, 0);
    EXPECT_EQ(summary.change, std::nullopt);
    EXPECT_EQ(summary.averagePerDay(), 0);
    EXPECT_EQ(summary.changeText(), std::nullopt);
}

TEST_F(WeeklySummaryTest, ChangeAgainstTheSevenDaysBefore) {
    struct Case {
        std::int64_t thisWeek;
        std::int64_t weekBefore;
        std::optional<double> change;
        std::optional<std::string> text;
    };
    // The change is (this week - week before) / week before, so 100 against 80 gives 20 / 80 =
    // 0.25. With nothing before there is no base to divide by, hence no change and no text. The
    // text rounds to whole percents, halves away from zero: 1 / 999 is about 0.1 % and reads as
    // the same, while 1 / 200 is 0.5 % and reads as 1 %. A fall is written with U+2212, not an
    // ASCII hyphen.
    const Case cases[] = {
        {100, 80, 0.25, "+25 % vs last week"},
        {60, 80, -0.25, "\u221225 % vs last week"},
        {80, 80, 0.0, "Same as last week"},
        {0, 80, -1.0, "\u2212100 % vs last week"},
        {50, 0, std::nullopt, std::nullopt},
        {1000, 999, 1.0 / 999.0, "Same as last week"},
        {201, 200, 0.005, "+1 % vs last week"},
        {199, 200, -0.005, "\u22121 % vs last week"},
        {2000, 1, 1999.0, "+199900 % vs last week"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.thisWeek) + " against " + std::to_string(c.weekBefore));
        StatsData stats;
        // A count of 0 leaves the day out of the map, so a missing key has to count as no clicks.
        if (c.thisWeek) stats.days["2026-12-09"] = day(c.thisWeek); // 6 days back: this week
        if (c.weekBefore) stats.days["2026-12-02"] = day(c.weekBefore); // 13 days back: the week before
        stats.days["2026-12-01"] = day(500);                             // 14 days back: neither
        stats.days["2026-12-16"] = day(700);                             // tomorrow: neither
        const WeeklySummary summary = make(stats);
        EXPECT_EQ(summary.totalClicks, c.thisWeek);
        // A mismatch ends the test here, so the dereference below can't touch an empty optional.
        ASSERT_EQ(summary.change.has_value(), c.change.has_value());
        if (c.change) {
            EXPECT_DOUBLE_EQ(*summary.change, *c.change);
        }
        EXPECT_EQ(summary.changeText(), c.text);
    }
}

TEST_F(WeeklySummaryTest, BusiestDayTopAppAndActiveDays) {
    StatsData stats;
    // Belongs to the week before: its 900 clicks feed only the change, and old.app can't become
    // the top app.
    stats.days["2026-12-08"] = day(900, {{"old.app", 900}});                      // 7 days back
    stats.days["2026-12-10"] = day(40, {{"b.app", 30}, {"a.app", 10}});
    stats.days["2026-12-12"] = day(40, {{"a.app", 20}, {"c.app", 5}});
    stats.days["2026-12-13"] = day(0);
    stats.days["2026-12-15"] = day(3);
    // A key that is no date must add nothing; its 5000 clicks would otherwise take the total, the
    // busiest day and the top app.
    stats.days["not a day"] = day(5000, {{"junk.app", 5000}});
    stats.appNames = {{"b.app", "Bravo"}, {"old.app", "Old"}, {"junk.app", "Junk"}};

    const WeeklySummary summary = make(stats);
    // 40 + 40 + 0 + 3 = 83. The day stored with 0 clicks isn't active, which leaves three.
    EXPECT_EQ(summary.totalClicks, 83);
    EXPECT_EQ(summary.activeDays, 3);
    // Tied at 40: the later day wins.
    ASSERT_TRUE(summary.busiestDay);
    // days[0] is 9 December, so index 3 is the 12th.
    EXPECT_EQ(*summary.busiestDay, summary.days[3]);
    EXPECT_EQ(StatsData::dayKey(summary.busiestDay->date, calendar), "2026-12-12");
    // Tied at 30: a.app comes first in text order and has no stored name.
    EXPECT_EQ(summary.topApp, (WeeklySummary::TopApp{"a.app", 30}));
    // Today has clicks but 14 December has no entry, so the streak stops at one.
    EXPECT_EQ(summary.streak, 1);
    EXPECT_EQ(summary.change, (83.0 - 900.0) / 900.0);
}

TEST_F(WeeklySummaryTest, TopAppNeedsAClickAndUsesTheStoredName) {
    StatsData stats;
    // The day has clicks but its app has none, and an app total of 0 doesn't qualify.
    stats.days["2026-12-14"] = day(4, {{"z.app", 0}});
    EXPECT_EQ(make(stats).topApp, std::nullopt);

    stats.days["2026-12-15"] = day(4, {{"z.app", 4}});
    stats.appNames["z.app"] = "Zed";
    EXPECT_EQ(make(stats).topApp, (WeeklySummary::TopApp{"Zed", 4}));
    EXPECT_EQ(make(stats).streak, 2);
}

TEST_F(WeeklySummaryTest, AveragePerDayRoundsHalvesAwayFromZero) {
    struct Case {
        std::int64_t total;
        std::size_t days;
        std::int64_t average;
    };
    // 10 / 7 is about 1.43 and gives 1, 11 / 7 is about 1.57 and gives 2; the exact halves 3.5 and
    // -3.5 go to 4 and -4. Zero days give 0 instead of a division by zero.
    const Case cases[] = {{10, 7, 1}, {11, 7, 2}, {3, 7, 0}, {4, 7, 1}, {7, 2, 4}, {-7, 2, -4}, {5, 0, 0}};
    for (const Case& c : cases) {
        WeeklySummary summary;
        summary.totalClicks = c.total;
        summary.days.resize(c.days);
        EXPECT_EQ(summary.averagePerDay(), c.average) << c.total << " over " << c.days;
    }
}

TEST_F(WeeklySummaryTest, DaysFollowTheCalendarAcrossADaylightSavingChange) {
    // Berlin skips 02:00 on 31 March 2024: that day has 23 hours.
    now = *calendar.date(2024, 4, 2, 0, 30);
    // Half past midnight exposes days of fixed length: 6 × 86400 seconds earlier is 23:30 on 26
    // March, one day too early, while stepping by calendar days reaches the 27th.
    StatsData stats;
    stats.days["2024-03-27"] = day(1);
    stats.days["2024-03-31"] = day(2);
    stats.days["2024-04-02"] = day(3);
    const WeeklySummary summary = make(stats);
    ASSERT_EQ(summary.days.size(), 7u);
    const char* keys[] = {"2024-03-27", "2024-03-28", "2024-03-29", "2024-03-30", "2024-03-31", "2024-04-01", "2024-04-02"};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(StatsData::dayKey(summary.days[i].date, calendar), keys[i]);
    EXPECT_EQ(summary.days[4].date, now - 2 * 86400 + 3600); // same clock time, one hour fewer
    EXPECT_EQ(summary.totalClicks, 6);
    EXPECT_EQ(summary.activeDays, 3);
}

TEST_F(WeeklySummaryTest, HugeCountsSaturateInsteadOfOverflowing) {
    StatsData stats;
    DayStats full = day(kMax, {{"a.app", kMax}});
    // With left and right both at the maximum, the sum for this single day already has to stop at
    // kMax, before the week is added up.
    full.right = kMax;
    stats.days["2026-12-14"] = full;
    stats.days["2026-12-15"] = day(kMax, {{"a.app", kMax}});
    stats.days["2026-12-07"] = day(kMax);
    stats.days["2026-12-06"] = day(kMax);

    const WeeklySummary summary = make(stats);
    EXPECT_EQ(summary.totalClicks, kMax);
    EXPECT_EQ(summary.days[5].clicks, kMax);
    EXPECT_EQ(summary.topApp, (WeeklySummary::TopApp{"a.app", kMax}));
    EXPECT_EQ(summary.streak, 2);
    // Both weeks stop at the same kMax, so the difference is 0 although the unlimited sums would
    // be three and two times kMax.
    EXPECT_EQ(summary.change, 0.0);
    EXPECT_EQ(summary.changeText(), "Same as last week");
}

TEST_F(WeeklySummaryTest, NegativeCountsFromAnEditedFileNeverReadBelowMinusAHundredPercent) {
    StatsData stats;
    stats.days["2026-12-15"] = day(-50);
    stats.days["2026-12-03"] = day(10);
    const WeeklySummary summary = make(stats);
    EXPECT_EQ(summary.activeDays, 0);
    EXPECT_EQ(summary.busiestDay, std::nullopt);
    // (-50 - 10) / 10 would be -6; the change is held at -1, a fall of one hundred percent.
    EXPECT_EQ(summary.change, -1.0);
    EXPECT_EQ(summary.changeText(), "\u2212100 % vs last week");
}

} // namespace
} // namespace tocka
