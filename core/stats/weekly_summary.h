#pragma once
// The last seven days of clicks condensed into one small value for the weekly card: the clicks
// of each day, their total, the busiest day, the app clicked most, the streak, the change
// against the seven days before and how many days had any clicks.
//
// Made from a copy of the statistics, a moment and a calendar; it reads nothing else and is
// never stored. Every sum stops at the ends of the 64-bit range, so counts from a hand-edited
// file cannot overflow. Records under keys that name no day are never one of the seven days.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/calendar.h"
#include "core/foundation/clock.h"
#include "core/stats/click_stats.h"

namespace tocka {

struct WeeklySummary {
    struct Day {
        Date date = 0;           // the summary's moment moved back by whole calendar days
        std::int64_t clicks = 0; // left + right + other of that day; 0 without a record
        bool operator==(const Day&) const = default;
    };
    struct TopApp {
        std::string name;        // the stored app name, else the bundle identifier
        std::int64_t clicks = 0; // at least 1
        bool operator==(const TopApp&) const = default;
    };

    // Seven days ending with the day of the moment, oldest first (fewer only where the calendar
    // cannot form a date).
    std::vector<Day> days;
    std::int64_t totalClicks = 0;
    // The day with the most clicks, the later one on a tie; none when no day has a click.
    std::optional<Day> busiestDay;
    // The app with the most clicks over the seven days, the first bundle identifier in text
    // order on a tie; none when no app has a click.
    std::optional<TopApp> topApp;
    std::int64_t streak = 0;
    // (totalClicks - previous) / previous for the seven days before (13 to 7 days back); none
    // when those had no clicks. Never below -1.
    std::optional<double> change;
    std::int64_t activeDays = 0; // days with at least one click

    bool operator==(const WeeklySummary&) const = default;

    static WeeklySummary make(const StatsData& stats, Date now, const CalendarHelper& calendar);

    // totalClicks / number of days, rounded half away from zero; 0 without days.
    std::int64_t averagePerDay() const;
    // "+25 % vs last week", "−40 % vs last week" (U+2212 minus) or "Same as last week" from the
    // change in whole percent rounded half away from zero; none without a change.
    std::optional<std::string> changeText() const;
};

} // namespace tocka
