/*
 * Checks the click statistics: recording clicks, scrolls and recordings, the figures derived from
 * them, and the file they are kept in. Each event is filed under a day key that the calendar
 * derives from its time, and streaks, years, best days and top apps are worked out from those day
 * records. Much of the effort goes into the edges: local midnight, the short day of the clock
 * change, counts at the 64-bit limit, and keys that are no real day. The last tests cover the
 * exact file text, its strict decoding and the short number format.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/stats/click_stats.h"

namespace tocka {
namespace {

// Statistics kept in Berlin, so day boundaries and the 23-hour day of 2024-03-31 matter.
class ClickStatsTest : public ::testing::Test {
protected:
    CalendarHelper calendar{"Europe/Berlin"};

    // Noon is the default because it is far from midnight and from the clock change, so a test
    // that names no hour cannot slip into a neighbouring day. The date must exist, as the result
    // is dereferenced unchecked.
    Date at(int year, int month, int day, int hour = 12, int minute = 0) const {
        return *calendar.date(year, month, day, hour, minute);
    }
    // `clicks` left clicks on the day, with Safari as the front app.
    void clicksOn(StatsData& data, int year, int month, int day, int clicks) const {
        // With 0 clicks nothing is recorded, and the day gets no record either.
        for (int i = 0; i < clicks; ++i)
            data.recordClick(MouseButton::left, StatsData::FrontApp{"com.apple.Safari", "Safari"},
                             at(year, month, day), calendar);
    }
};

TEST_F(ClickStatsTest, RecordClickCountsButtonsAppsAndNames) {
    StatsData data;
    const Date now = at(2025, 3, 7);
    data.recordClick(MouseButton::left, StatsData::FrontApp{"org.mozilla.firefox", "Firefox"}, now, calendar);
    // The same app under a new name: its clicks are added up under the id, and the latest name
    // wins.
    data.recordClick(MouseButton::right, StatsData::FrontApp{"org.mozilla.firefox", "Firefox Nightly"}, now, calendar);
    // Without a front app the click counts for its button and in the total, but for no app. That
    // is why four clicks leave only two in the app table.
    data.recordClick(MouseButton::other, std::nullopt, now, calendar);
    data.recordClick(MouseButton::left, std::nullopt, now, calendar);

    ASSERT_EQ(data.days.size(), 1u);
    const DayStats& day = data.days.at("2025-03-07");
    EXPECT_EQ(day.left, 2);
    EXPECT_EQ(day.right, 1);
    EXPECT_EQ(day.other, 1);
    EXPECT_EQ(day.total(), 4);
    EXPECT_EQ(day.scrollTicks, 0);
    EXPECT_EQ(day.apps, (decltype(day.apps){{"org.mozilla.firefox", 2}}));
    EXPECT_EQ(data.appNames, (decltype(data.appNames){{"org.mozilla.firefox", "Firefox Nightly"}}));
}

TEST_F(ClickStatsTest, DaysBeginAtLocalMidnight) {
    StatsData data;
    const Date lateUtc = 1711841400; // 2024-03-30 23:30 UTC = 2024-03-31 00:30 in Berlin
    data.recordClick(MouseButton::left, std::nullopt, lateUtc, calendar);
    // Berlin is one hour ahead of UTC at this instant, so the same moment falls on two different
    // days and makes two records.
    data.recordClick(MouseButton::left, std::nullopt, lateUtc, CalendarHelper("UTC"));
    EXPECT_EQ(data.days.at("2024-03-31").left, 1);
    EXPECT_EQ(data.days.at("2024-03-30").left, 1);
    EXPECT_EQ(StatsData::dayKey(lateUtc, calendar), "2024-03-31");
}

TEST_F(ClickStatsTest, ScrollTicksAndRecordings) {
    StatsData data;
    data.recordScroll(0, at(2025, 3, 7), calendar);
    data.recordScroll(-4, at(2025, 3, 7), calendar);
    // A scroll of zero or fewer ticks must not even create an empty day.
    EXPECT_TRUE(data.days.empty());
    data.recordScroll(5, at(2025, 3, 7), calendar);
    data.recordScroll(2, at(2025, 3, 7), calendar);
    EXPECT_EQ(data.days.at("2025-03-07").scrollTicks, 7);
    // Scroll ticks are kept apart from clicks, so a day with only scrolling has a total of 0.
    EXPECT_EQ(data.days.at("2025-03-07").total(), 0);
    EXPECT_TRUE(data.days.at("2025-03-07").apps.empty());
    EXPECT_EQ(data.totalScrollTicks(), 7);
    EXPECT_EQ(data.totalClicks(), 0);

    StatsData recordings;
    recordings.addRecording(-5);
    recordings.addRecording(std::nan(""));
    recordings.addRecording(INFINITY); // would make the file unwritable
    recordings.addRecording(90.5);
    // Every call counts as a recording, but a negative, NaN or infinite length adds no seconds,
    // which leaves 90.5 from the last one.
    EXPECT_EQ(recordings.recordingsCount, 4);
    EXPECT_EQ(recordings.recordingSeconds, 90.5);
    EXPECT_TRUE(recordings.days.empty());
    EXPECT_TRUE(recordings.fileText().has_value());
}

TEST(StatsData, RecordingMinutesRoundHalvesUp) {
    // Half a minute is the turning point: 89.9 seconds are still 1 minute, 90 are 2.
    const std::pair<double, std::int64_t> cases[] = {{0, 0}, {29.9, 0}, {30, 1}, {89.9, 1}, {90, 2}, {3600, 60}};
    for (const auto& [seconds, minutes] : cases) {
        StatsData data;
        data.recordingSeconds = seconds;
        EXPECT_EQ(data.recordingMinutes(), minutes) << seconds;
    }
}

TEST_F(ClickStatsTest, Streak) {
    struct Case {
        const char* name;
        std::vector<int> activeDays; // days of March 2024 with one click each
        std::vector<int> scrollOnlyDays;
        int todayClicks;             // clicks on the 4th, today
        std::int64_t expected;
    };
    // Today is 4 March. A day counts only if it has clicks, and the run ends at the first day
    // without any; today alone may be empty without ending it. In the fourth case the 4th and 3rd
    // count and the scroll-only 2nd stops the run at 2.
    const Case cases[] = {
        {"today without clicks keeps yesterday's run", {1, 2, 3}, {}, 0, 3},
        {"a click today extends it", {1, 2, 3}, {}, 1, 4},
        {"a gap yesterday ends it", {1, 2}, {}, 0, 0},
        {"a scroll-only day breaks it", {1, 3}, {2}, 1, 2},
        {"nothing at all", {}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        StatsData data;
        for (int day : c.activeDays) clicksOn(data, 2024, 3, day, 1);
        for (int day : c.scrollOnlyDays) data.recordScroll(3, at(2024, 3, day), calendar);
        clicksOn(data, 2024, 3, 4, c.todayClicks);
        // The question is asked at 9:00 although today's clicks are stamped 12:00: the streak goes
        // by calendar day and not by hour.
        EXPECT_EQ(data.streak(at(2024, 3, 4, 9), calendar), c.expected) << c.name;
    }
}

TEST_F(ClickStatsTest, StreakWalksCalendarDaysAcrossTheShortDay) {
    // Just after midnight on 1 April, 24 hours back is still 30 March: the 23-hour 31st must
    // not be skipped.
    StatsData data;
    clicksOn(data, 2024, 3, 29, 1);
    clicksOn(data, 2024, 3, 30, 1);
    clicksOn(data, 2024, 3, 31, 1);
    // Today has no clicks yet, so the run is the 31st, 30th and 29th. Subtracting 24 hours from
    // 00:30 summer time lands on 23:30 of 30 March, which would lose the 31st and give 2.
    EXPECT_EQ(data.streak(at(2024, 4, 1, 0, 30), calendar), 3);
}

TEST_F(ClickStatsTest, RecentDaysAndYear) {
    StatsData data;
    // Clicks on both sides of two New Years, with a different count for each day, so that a day
    // filed in the wrong year or range shows in the sums.
    clicksOn(data, 2024, 3, 30, 2);
    clicksOn(data, 2024, 4, 1, 5);
    clicksOn(data, 2023, 12, 31, 7);
    clicksOn(data, 2025, 1, 1, 11);
    data.recordScroll(9, at(2024, 3, 31), calendar);

    const auto recent = data.recentDays(3, at(2024, 4, 1, 12), calendar);
    // Oldest day first, ending with today. The 31st has only scroll ticks and still takes its
    // place with 0 clicks.
    const std::vector<StatsData::RecentDay> expected{
        {at(2024, 3, 30, 12), 2}, {at(2024, 3, 31, 12), 0}, {at(2024, 4, 1, 12), 5}};
    EXPECT_EQ(recent, expected);
    // The range includes today, so three days give 2 + 0 + 5 and one day gives only today's 5.
    EXPECT_EQ(data.clicksInLastDays(3, at(2024, 4, 1, 12), calendar), 7);
    EXPECT_EQ(data.clicksInLastDays(1, at(2024, 4, 1, 12), calendar), 5);
    EXPECT_TRUE(data.recentDays(0, at(2024, 4, 1), calendar).empty());
    EXPECT_TRUE(data.recentDays(-2, at(2024, 4, 1), calendar).empty());

    // Only the year of the date matters: the 2 and 5 clicks of 2024 lie before June and make 7.
    // The 7 for 2023 is a separate sum, from 31 December alone.
    EXPECT_EQ(data.clicksInYear(at(2024, 6, 1), calendar), 7);
    EXPECT_EQ(data.clicksInYear(at(2023, 1, 1), calendar), 7);
    EXPECT_EQ(data.clicksInYear(at(2022, 1, 1), calendar), 0);
    // New Year's first minutes in Berlin are still the old year in UTC.
    EXPECT_EQ(data.clicksInYear(at(2025, 1, 1, 0, 30), calendar), 11);
    EXPECT_EQ(data.clicksOnDay(at(2024, 3, 31), calendar), 0);
    // The last minute of a day still belongs to it.
    EXPECT_EQ(data.clicksOnDay(at(2024, 4, 1, 23, 59), calendar), 5);
}

TEST_F(ClickStatsTest, BestDay) {
    StatsData data;
    EXPECT_EQ(data.bestDay(), std::nullopt);
    data.recordScroll(50, at(2025, 3, 1), calendar);
    // A day without clicks is never the best day, however much was scrolled.
    EXPECT_EQ(data.bestDay(), std::nullopt);
    // The later day is recorded first, so the tie at 120 shows that the earlier date wins and not
    // the first one entered.
    clicksOn(data, 2025, 3, 9, 120);
    clicksOn(data, 2025, 3, 8, 120);
    clicksOn(data, 2025, 3, 10, 119);
    EXPECT_EQ(data.bestDay(), (StatsData::BestDay{"2025-03-08", 120}));
}

TEST(StatsData, TopApps) {
    StatsData data;
    // The counts are chosen to force a tie over several days: a.app has 7 + 3 = 10, the same as
    // b.app on one day.
    data.days["2025-03-01"].apps = {{"b.app", 10}, {"old.app", 50}};
    data.days["2025-03-02"].apps = {{"a.app", 7}, {"c.app", 4}};
    data.days["2025-03-03"].apps = {{"a.app", 3}, {"c.app", 1}};
    data.appNames = {{"a.app", "Alpha"}, {"b.app", "Beta"}, {"old.app", "Old"}};

    using Top = StatsData::TopApp;
    // Highest count first. c.app has no stored name, so its id stands in for it.
    EXPECT_EQ(data.topApps(10), (std::vector<Top>{{"old.app", "Old", 50}, {"a.app", "Alpha", 10},
                                                  {"b.app", "Beta", 10}, {"c.app", "c.app", 5}}));
    // The limit cuts the sorted list, so the tie decides that a.app stays and b.app goes.
    EXPECT_EQ(data.topApps(2), (std::vector<Top>{{"old.app", "Old", 50}, {"a.app", "Alpha", 10}}));
    // The start day itself is included. b.app and old.app were used only on the 1st and drop out.
    EXPECT_EQ(data.topApps(10, "2025-03-02"), (std::vector<Top>{{"a.app", "Alpha", 10}, {"c.app", "c.app", 5}}));
    EXPECT_EQ(data.topApps(10, "2025-03-04"), std::vector<Top>{});
    EXPECT_EQ(data.topApps(0), std::vector<Top>{});
}

TEST_F(ClickStatsTest, SumsSaturateAndRecordsWithoutADayKeyCountInAllTimeTotalsOnly) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    StatsData data;
    // The fields are left, right, other, scroll ticks and the clicks per app. Left and right alone
    // already exceed the 64-bit range, so even the total of one day has to stop at the maximum.
    data.days["2025-03-06"] = DayStats{kMax, kMax, 1, kMax, {{"a.app", kMax}}};
    data.days["2025-03-07"] = DayStats{kMax, 0, 0, 5, {{"a.app", kMax}}};
    // A key that is no date, as a hand-edited file could hold. Its clicks belong in the all-time
    // figures but in no day range.
    data.days["notes"] = DayStats{3, 0, 0, 0, {{"junk.app", 99}}};
    const Date today = at(2025, 3, 7);

    EXPECT_EQ(data.days.at("2025-03-06").total(), kMax);
    EXPECT_EQ(data.totalClicks(), kMax);
    EXPECT_EQ(data.totalScrollTicks(), kMax);
    EXPECT_EQ(data.clicksInLastDays(2, today, calendar), kMax);
    EXPECT_EQ(data.clicksInYear(today, calendar), kMax);
    // The streak counts days and not clicks, so the huge counts do not matter: the 6th and 7th
    // make 2.
    EXPECT_EQ(data.streak(today, calendar), 2);

    using Top = StatsData::TopApp;
    EXPECT_EQ(data.topApps(3), (std::vector<Top>{{"a.app", "a.app", kMax}, {"junk.app", "junk.app", 99}}));
    // As text, "notes" sorts after "2025-03-01", so comparing the keys as plain strings would let
    // junk.app into the range.
    EXPECT_EQ(data.topApps(3, "2025-03-01"), (std::vector<Top>{{"a.app", "a.app", kMax}}));
}

// Every count that grows stops at the largest 64-bit count (a hand-edited file may hold it):
// one more click, scroll or recording leaves it there instead of wrapping to the lowest.
TEST_F(ClickStatsTest, CountsGrowingAtTheLimitStayThere) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const Date today = at(2025, 3, 7);
    const std::string key = "2025-03-07";
    const StatsData::FrontApp safari{"com.apple.Safari", "Safari"};
    // Each case pairs an action that would raise one counter with a way to read that counter back.
    struct Case {
        const char* name;
        std::function<void(StatsData&)> grow;
        std::function<std::int64_t(const StatsData&)> count;
    };
    const std::vector<Case> cases{
        {"left click", [&](StatsData& d) { d.recordClick(MouseButton::left, safari, today, calendar); },
         [&](const StatsData& d) { return d.days.at(key).left; }},
        {"right click", [&](StatsData& d) { d.recordClick(MouseButton::right, std::nullopt, today, calendar); },
         [&](const StatsData& d) { return d.days.at(key).right; }},
        {"other click", [&](StatsData& d) { d.recordClick(MouseButton::other, std::nullopt, today, calendar); },
         [&](const StatsData& d) { return d.days.at(key).other; }},
        {"app's clicks", [&](StatsData& d) { d.recordClick(MouseButton::left, safari, today, calendar); },
         [&](const StatsData& d) { return d.days.at(key).apps.at("com.apple.Safari"); }},
        {"one scroll tick", [&](StatsData& d) { d.recordScroll(1, today, calendar); },
         [&](const StatsData& d) { return d.days.at(key).scrollTicks; }},
        {"many scroll ticks", [&](StatsData& d) { d.recordScroll(kMax, today, calendar); },
         [&](const StatsData& d) { return d.days.at(key).scrollTicks; }},
        {"recording", [](StatsData& d) { d.addRecording(5); },
         [](const StatsData& d) { return d.recordingsCount; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatsData data;
        // Every counter starts at the limit, so whichever one a case raises, the totals checked at
        // the end of the loop must be the maximum too.
        data.days[key] = DayStats{kMax, kMax, kMax, kMax, {{"com.apple.Safari", kMax}}};
        data.recordingsCount = kMax;
        c.grow(data);
        // Growing twice shows that the value left by the first step is again a valid start for the
        // next.
        c.grow(data);
        EXPECT_EQ(c.count(data), kMax);
        EXPECT_EQ(data.totalClicks(), kMax);
        EXPECT_EQ(data.clicksOnDay(today, calendar), kMax);
    }

    // Seconds stay finite, so the statistics can still be written.
    StatsData data;
    // Adding two of the largest doubles would give infinity, which the file text cannot hold.
    data.recordingSeconds = std::numeric_limits<double>::max();
    data.addRecording(std::numeric_limits<double>::max());
    EXPECT_TRUE(std::isfinite(data.recordingSeconds));
    EXPECT_TRUE(data.fileText().has_value());
}

// Records under keys that name no real day count in the all-time totals only: never as the best
// day, in a year, or in the apps of a range.
TEST_F(ClickStatsTest, OnlyRealDayKeysCountForDaysWeeksAndYears) {
    // The keys fail in different ways: letters, a month 13 or 00, day 00, 29 February outside a
    // leap year, 31 April, a missing zero, a trailing character and a sign in place of a digit.
    for (const char* key : {"not-a-day", "2025-xx-yy", "2025-13-01", "2025-00-10", "2025-02-29", "2025-04-31",
                            "2025-03-00", "2025-3-07", "2025-03-07x", "+025-03-07"}) {
        SCOPED_TRACE(key);
        StatsData data;
        data.days["2025-03-01"] = DayStats{4, 0, 0, 0, {{"a.app", 4}}};
        // With 900 clicks against 4, the bad record would win the best day and the app list if it
        // were let in.
        data.days[key] = DayStats{900, 0, 0, 0, {{"junk.app", 900}}};
        // The all-time total keeps both records: 4 + 900.
        EXPECT_EQ(data.totalClicks(), 904);
        EXPECT_EQ(data.bestDay(), (StatsData::BestDay{"2025-03-01", 4}));
        EXPECT_EQ(data.clicksInYear(at(2025, 6, 1), calendar), 4);
        // Several of the bad keys, such as "2025-13-01", sort after the start day as text, so the
        // range has to check the date itself.
        EXPECT_EQ(data.topApps(3, "2025-01-01"), (std::vector<StatsData::TopApp>{{"a.app", "a.app", 4}}));
    }
    // A leap day is a day.
    StatsData leap;
    leap.days["2024-02-29"] = DayStats{3, 0, 0, 0, {}};
    EXPECT_EQ(leap.bestDay(), (StatsData::BestDay{"2024-02-29", 3}));
    EXPECT_EQ(leap.clicksInYear(at(2024, 6, 1), calendar), 3);
}

TEST_F(ClickStatsTest, TrimAppDetailKeepsTheCutOffDay) {
    StatsData data;
    const Date today = at(2025, 3, 7, 10);
    // The cut-off is counted in calendar days. One date lies exactly on it and the other one day
    // before, to pin down which side is kept.
    const Date back400 = *calendar.addingDays(-400, today);
    const Date back401 = *calendar.addingDays(-401, today);
    for (Date d : {back401, back400, today})
        data.recordClick(MouseButton::left, StatsData::FrontApp{"a.app", "A"}, d, calendar);

    // Trimming changes the object in place; the copy keeps the full data for the second half of
    // the test.
    StatsData trimmed = data;
    trimmed.trimAppDetail(today, 400, calendar);
    const DayStats& old = trimmed.days.at(calendar.dayKey(back401));
    EXPECT_TRUE(old.apps.empty());
    // Trimming removes only the app table of an old day. The button counts stay, so the totals do
    // not shrink.
    EXPECT_EQ(old.left, 1);
    EXPECT_EQ(trimmed.days.at(calendar.dayKey(back400)).apps.at("a.app"), 1);
    EXPECT_EQ(trimmed.days.at(calendar.dayKey(today)).apps.at("a.app"), 1);
    EXPECT_EQ(trimmed.appNames.at("a.app"), "A");
    EXPECT_EQ(trimmed.totalClicks(), 3);

    StatsData untouched = data;
    // With no valid date for today there is no cut-off, so nothing may be removed.
    untouched.trimAppDetail(std::nan(""), 400, calendar);
    EXPECT_EQ(untouched, data);
}

TEST(StatsData, FileTextRoundTripsAndIsCompact) {
    StatsData data;
    data.days["2025-03-07"] = DayStats{2, 1, 0, 5, {{"com.apple.Safari", 2}}};
    data.days["2025-03-08"] = DayStats{0, 0, 0, 3, {}};
    // A check mark in UTF-8, three bytes that must reach the file unescaped.
    data.appNames["com.apple.Safari"] = "Safari \xE2\x9C\x93";
    data.recordingSeconds = 12.5;
    data.recordingsCount = 1;

    const auto text = data.fileText();
    ASSERT_TRUE(text);
    // The members come in alphabetical order with no spaces, and an empty app table is still
    // written. The literal is pieced together because escapes such as \xE2 are not processed
    // inside a raw string.
    EXPECT_EQ(*text,
              R"({"appNames":{"com.apple.Safari":"Safari )" "\xE2\x9C\x93" R"("},"days":{"2025-03-07":)"
              R"({"apps":{"com.apple.Safari":2},"left":2,"other":0,"right":1,"scrollTicks":5},)"
              R"("2025-03-08":{"apps":{},"left":0,"other":0,"right":0,"scrollTicks":3}},)"
              R"("recordingSeconds":12.5,"recordingsCount":1})");
    EXPECT_EQ(StatsData::fromFileText(*text), data);
    // Empty statistics have to round-trip as well.
    EXPECT_EQ(StatsData::fromFileText(*StatsData{}.fileText()), StatsData{});
}

TEST(StatsData, DecodingIsStrict) {
    const std::string day = R"({"left":1,"right":2,"other":3,"scrollTicks":4,"apps":{"x":1}})";
    // Wraps one day record, and optionally other closing members, in an otherwise valid file, so
    // that each bad text below differs in a single spot.
    auto file = [](const std::string& days, const std::string& rest = R"("recordingSeconds":0,"recordingsCount":0)") {
        return R"({"days":{"2025-01-01":)" + days + R"(},"appNames":{},)" + rest + "}";
    };

    const auto good = StatsData::fromFileText(file(day));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->days.at("2025-01-01"), (DayStats{1, 2, 3, 4, {{"x", 1}}}));
    // Unknown members are ignored; whole numbers may carry a fraction or exponent.
    EXPECT_TRUE(StatsData::fromFileText(file(R"({"left":1.0,"right":2e0,"other":3,"scrollTicks":4,"apps":{},"extra":[]})",
                                             R"("recordingSeconds":7,"recordingsCount":2.0,"v":1)")));

    // Each text breaks one rule. 18446744073709551615 is the largest unsigned 64-bit number and
    // does not fit a signed count; 1e999 is beyond the range of a double. The last three lack the
    // app names, hold a name that is not text, and give the days as an array.
    const std::string bad[] = {
        "",
        "{",
        "[]",
        file(R"({"left":1,"right":2,"other":3,"apps":{}})"),                      // no scrollTicks
        file(R"({"left":"1","right":2,"other":3,"scrollTicks":4,"apps":{}})"),    // count as text
        file(R"({"left":1.5,"right":2,"other":3,"scrollTicks":4,"apps":{}})"),    // fraction
        file(R"({"left":1,"right":2,"other":3,"scrollTicks":4,"apps":[]})"),      // apps not an object
        file(R"({"left":1,"right":2,"other":3,"scrollTicks":4,"apps":{"x":"1"}})"),
        file(R"({"left":18446744073709551615,"right":2,"other":3,"scrollTicks":4,"apps":{}})"),
        file(day, R"("recordingSeconds":"0","recordingsCount":0)"),
        file(day, R"("recordingSeconds":1e999,"recordingsCount":0)"),
        file(day, R"("recordingSeconds":0)"),
        R"({"days":{},"recordingSeconds":0,"recordingsCount":0})",
        R"({"days":{},"appNames":{"a":1},"recordingSeconds":0,"recordingsCount":0})",
        R"({"days":[],"appNames":{},"recordingSeconds":0,"recordingsCount":0})",
    };
    // A single bad member rejects the whole file, so the caller gets all of the statistics or
    // none.
    for (const auto& text : bad) EXPECT_EQ(StatsData::fromFileText(text), std::nullopt) << text;
}

TEST(StatsFormat, Compact) {
    // Below 10000 thousands keep one rounded decimal, and a zero is dropped: 1960 is 1.96 and
    // becomes "2k". From 10000 on they are cut to whole thousands, so 15999 is "15k" and 999999
    // never shows as "1000k". Millions keep one rounded decimal even when large: 123456789 gives
    // "123.5M".
    const std::pair<std::int64_t, const char*> cases[] = {
        {-3, "-3"},        {0, "0"},          {42, "42"},         {999, "999"},
        {1000, "1k"},      {1234, "1.2k"},    {1960, "2k"},       {9999, "10k"},
        {10000, "10k"},    {15999, "15k"},    {999999, "999k"},   {1000000, "1M"},
        {2500000, "2.5M"}, {9960000, "10M"},  {123456789, "123.5M"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(StatsFormat::compact(n), text) << n;
}

} // namespace
} // namespace tocka
