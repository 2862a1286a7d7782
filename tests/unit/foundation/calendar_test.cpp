/*
 * Checks that calendar days are worked out from a zone's local clock and not as blocks of 24
 * hours. Instants are UTC seconds held in a Date, and expected results are mostly fixed numbers,
 * so they do not depend on the machine's own zone. Two tests change TZ, and one of them also ICU's
 * default zone; both belong to the whole process, so the old values are saved first and put back,
 * or later tests would run in another zone. The last test shares one helper among threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/calendar.h"

#include <unicode/timezone.h>

namespace tocka {
namespace {

constexpr double kHour = 3600;

// One local day as a half-open range: it ends just before start + lengthHours * 3600. For Berlin
// on 2024-03-31 that is 1711839600 + 23 * 3600 = 1711922400, the first instant of April 1st.
struct DayCase {
    const char* zone;
    const char* key;
    Date start;        // first instant of the day, UTC seconds
    double lengthHours;
};

// Days around daylight-saving changes, including a skipped midnight (Santiago: the day starts
// at 01:00) and a repeated midnight hour (Havana: the day starts at the first 00:00).
const DayCase kDays[] = {
    {"Europe/Berlin", "2024-03-31", 1711839600, 23},
    {"Europe/Berlin", "2024-10-27", 1729980000, 25},
    {"America/New_York", "2024-03-10", 1710046800, 23},
    {"America/New_York", "2024-11-03", 1730606400, 25},
    {"America/Santiago", "2022-09-11", 1662868800, 23},
    {"America/Havana", "2023-11-05", 1699156800, 25},
    {"Asia/Kolkata", "2024-06-01", 1717180200, 24},
    {"UTC", "2024-02-29", 1709164800, 24},
};

TEST(CalendarHelper, DayBoundariesFollowTheZone) {
    for (const auto& c : kDays) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.key);
        CalendarHelper calendar(c.zone);
        const Date end = c.start + c.lengthHours * kHour;
        EXPECT_EQ(calendar.dateFromDayKey(c.key), c.start);
        // The first second, a point well inside and the last second. Eleven hours fits even a
        // 23-hour day, and in Berlin on 2024-03-31 it falls after the clock change, so startOfDay
        // has to look back across it.
        for (Date inside : {c.start, c.start + 11 * kHour, end - 1}) {
            EXPECT_EQ(calendar.dayKey(inside), c.key);
            EXPECT_EQ(calendar.startOfDay(inside), c.start);
            EXPECT_EQ(calendar.startOfNextDay(inside), end);
        }
        // One second before the start and the end itself belong to the neighbouring days.
        EXPECT_NE(calendar.dayKey(c.start - 1), c.key);
        EXPECT_NE(calendar.dayKey(end), c.key);
        // Going back 24 hours from end would miss the start by an hour on the 23-hour and 25-hour
        // days.
        EXPECT_EQ(calendar.startOfPreviousDay(end), c.start);
        EXPECT_EQ(calendar.startOfDay(end - 1), c.start);
    }
}

TEST(CalendarHelper, AddingDaysKeepsTheLocalTimeOfDay) {
    CalendarHelper berlin("Europe/Berlin");
    const Date saturdayNoon = 1711796400; // 2024-03-30 12:00 CET
    const Date sundayNoon = 1711879200;   // 2024-03-31 12:00 CEST
    // Noon to noon is 23 hours here; adding 86400 seconds would give 13:00 CEST instead.
    EXPECT_EQ(berlin.addingDays(1, saturdayNoon), sundayNoon);
    EXPECT_EQ(sundayNoon - saturdayNoon, 23 * kHour);
    EXPECT_EQ(berlin.addingDays(-1, sundayNoon), saturdayNoon);
    EXPECT_EQ(berlin.addingDays(0, sundayNoon), sundayNoon);
    // Going back 366 days crosses 2024-02-29 and reaches 2023-03-31; the other 34 days lead to
    // February 25th.
    EXPECT_EQ(berlin.dayKey(*berlin.addingDays(-400, sundayNoon)), "2023-02-25");
    EXPECT_EQ(berlin.dayKey(*berlin.addingDays(366, sundayNoon)), "2025-04-01");

    // 02:30 does not exist on the 31st in Berlin: the step moves on by the gap's hour.
    const Date saturday0230 = *berlin.date(2024, 3, 30, 2, 30);
    // Saturday 02:30 CET is 1711762200, and 86400 more is 1711848600. This step takes a full 24
    // hours, while the noon step above took 23.
    EXPECT_EQ(berlin.addingDays(1, saturday0230), 1711848600); // 03:30 CEST
    EXPECT_EQ(berlin.date(2024, 3, 31, 2, 30), 1711848600);
    // 00:30 happens twice in Havana on 2023-11-05: the first one counts.
    EXPECT_EQ(CalendarHelper("America/Havana").date(2023, 11, 5, 0, 30), 1699158600);
}

TEST(CalendarHelper, DayKeyDependsOnTheZone) {
    // In Berlin this is 00:30 on the 31st, still at UTC+1, and in New York 19:30 on the 30th at
    // UTC-4.
    const Date instant = 1711841400; // 2024-03-30 23:30 UTC
    EXPECT_EQ(CalendarHelper("UTC").dayKey(instant), "2024-03-30");
    EXPECT_EQ(CalendarHelper("Europe/Berlin").dayKey(instant), "2024-03-31");
    EXPECT_EQ(CalendarHelper("America/New_York").dayKey(instant), "2024-03-30");
    EXPECT_EQ(CalendarHelper::formatDayKey({2025, 3, 7}), "2025-03-07");
    // Padding the year to four digits keeps the key ten characters wide, so keys sort as text in
    // date order.
    EXPECT_EQ(CalendarHelper::formatDayKey({987, 12, 31}), "0987-12-31");
}

TEST(CalendarHelper, WeekdayCountsFromSunday) {
    CalendarHelper berlin("Europe/Berlin");
    EXPECT_EQ(berlin.weekday(1711839600), 1);      // Sunday 2024-03-31 00:00 local
    // One second earlier the count wraps from 1 back to 7.
    EXPECT_EQ(berlin.weekday(1711839600 - 1), 7);  // Saturday 23:59:59
    EXPECT_EQ(berlin.weekday(*berlin.date(2024, 4, 5)), 6);
    EXPECT_EQ(CalendarHelper("UTC").weekday(0), 5); // 1970-01-01 was a Thursday
}

TEST(CalendarHelper, DayKeyParsingIsStrict) {
    CalendarHelper utc("UTC");
    EXPECT_EQ(utc.dateFromDayKey("1970-01-02"), 86400.0);
    EXPECT_EQ(utc.dateFromDayKey("2024-02-29"), 1709164800.0);
    // Some of these have the right length of ten, such as the ones with a trailing space or a plus
    // sign, so checking the length alone would let them through. Others are well formed but name a
    // day that does not exist.
    for (const char* bad : {"2023-02-29", "2024-04-31", "2024-13-01", "2024-00-10", "2024-01-00",
                            "2024-3-01", "2024-03-1 ", "2024/03/01", "+024-03-01", "2024-03-01x",
                            "0000-01-01", ""}) {
        EXPECT_EQ(utc.dateFromDayKey(bad), std::nullopt) << bad;
    }
}

TEST(CalendarHelper, DatesOutsideTheCalendarGiveNothing) {
    CalendarHelper utc("UTC");
    const Date nan = std::nan("");
    // dayKey returns a plain string and cannot say "none", so it gives a key of zeros where the
    // calls below give nullopt.
    EXPECT_EQ(utc.dayKey(nan), "0000-00-00");
    EXPECT_EQ(utc.dayOf(nan), std::nullopt);
    EXPECT_EQ(utc.startOfDay(nan), std::nullopt);
    EXPECT_EQ(utc.addingDays(1, INFINITY), std::nullopt);
    EXPECT_EQ(utc.weekday(nan), std::nullopt);
}

TEST(CalendarHelper, ZoneIds) {
    EXPECT_EQ(CalendarHelper("Europe/Berlin").timeZoneId(), "Europe/Berlin");
    CalendarHelper unknown("Nowhere/Special");
    // ICU answers an unknown id with its Etc/Unknown zone, which has no offset from UTC; hence the
    // UTC day in the next check.
    EXPECT_EQ(unknown.timeZoneId(), "Etc/Unknown");
    EXPECT_EQ(unknown.dayKey(1711841400), "2024-03-30");

    // The empty id follows the system's zone as it is when the helper is made.
    const char* saved = std::getenv("TZ");
    // The text is copied because a later setenv may change or free what getenv pointed to.
    std::string savedValue = saved ? saved : "";
    setenv("TZ", "Asia/Tokyo", 1);
    CalendarHelper system;
    // TZ goes back before the checks, so the answers below can only come from what the helper took
    // when it was made.
    if (saved) setenv("TZ", savedValue.c_str(), 1); else unsetenv("TZ");
    EXPECT_EQ(system.timeZoneId(), "Asia/Tokyo");
    EXPECT_EQ(system.dayKey(1711841400), "2024-03-31");
}

TEST(CalendarHelper, CurrentFollowsTheDefaultZoneAndChangesOfTheSystemZone) {
    // The default zone and TZ belong to the process: both are put back at the end.
    const std::unique_ptr<icu::TimeZone> savedDefault(icu::TimeZone::createDefault());
    const char* savedTz = std::getenv("TZ");
    // An optional keeps "not set" apart from "set to nothing", so the right one of setenv and
    // unsetenv is used at the end.
    const std::optional<std::string> savedTzValue = savedTz ? std::optional<std::string>(savedTz) : std::nullopt;

    // The result is ignored: this call only sets the state that the next one compares with.
    CalendarHelper::followSystemZone(); // notes the system's zone as it is now
    setenv("TZ", "Pacific/Chatham", 1);
    EXPECT_TRUE(CalendarHelper::followSystemZone());
    EXPECT_FALSE(CalendarHelper::followSystemZone()) << "no change since the last look";
    const std::shared_ptr<const CalendarHelper> chatham = CalendarHelper::current();
    EXPECT_EQ(chatham->timeZoneId(), "Pacific/Chatham");
    EXPECT_EQ(chatham->dayKey(1711841400), "2024-03-31"); // 2024-03-30 23:30 UTC
    // Comparing shared pointers compares addresses, so this asks for the very same object and not
    // just an equal zone.
    EXPECT_EQ(CalendarHelper::current(), chatham) << "kept while the zone stays";

    // Whoever sets the process's default zone moves the current calendar too.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
    // No followSystemZone call is needed in between: current() notices the new ICU default by
    // itself.
    EXPECT_EQ(CalendarHelper::current()->timeZoneId(), "America/New_York");
    EXPECT_EQ(CalendarHelper::current()->dayKey(1711841400), "2024-03-30");

    if (savedTzValue) setenv("TZ", savedTzValue->c_str(), 1);
    else unsetenv("TZ");
    // TZ has just changed again, so this reports a change. The saved ICU default goes back last,
    // so that whatever this call sets does not outlast the test.
    EXPECT_TRUE(CalendarHelper::followSystemZone());
    icu::TimeZone::setDefault(*savedDefault);
}

TEST(CalendarHelper, CopiesAndConcurrentCallersStayCorrect) {
    CalendarHelper berlin("Europe/Berlin");
    CalendarHelper copy = berlin;
    EXPECT_EQ(copy.timeZoneId(), "Europe/Berlin");
    EXPECT_EQ(copy.dayKey(1711841400), "2024-03-31");

    // One shared helper, many threads: every answer must belong to its own question.
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the counters need no lock.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            // The instants lie 40 days apart, so an answer mixed up between threads would carry a
            // visibly different day.
            const Date noon = 1711796400 + t * 86400.0 * 40;
            const std::string expected = berlin.dayKey(noon);
            for (int i = 0; i < 2000; ++i) {
                if (berlin.dayKey(noon) != expected || berlin.startOfDay(noon) > noon) ++wrong[t];
            }
        });
    }
    // The counters may be read only after the joins.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
} // namespace tocka
