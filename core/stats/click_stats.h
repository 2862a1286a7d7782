#pragma once
// The click statistics as one plain value: a record per calendar day (left, right and other
// clicks, scroll ticks, clicks per front app), the apps' display names and the totals of the
// app's own recordings. Counting into it and the queries of the statistics views. No files,
// locks or clocks here: every operation that depends on the day takes the date and the calendar.
//
// The value's JSON encoding is the file "stats.json".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/click/rhythm_shortcuts.h"
#include "core/foundation/calendar.h"
#include "core/foundation/clock.h"
#include "core/foundation/saturating.h"

namespace tocka {

// One day's counts.
struct DayStats {
    std::int64_t left = 0;
    std::int64_t right = 0;
    std::int64_t other = 0;
    std::int64_t scrollTicks = 0;
    // Clicks per front app, by bundle identifier; only clicks made while a front app was known.
    std::map<std::string, std::int64_t, std::less<>> apps;

    // The day's clicks; scroll ticks never count as clicks. Sums here and in StatsData stop at
    // the ends of the 64-bit range (a hand-edited file may hold any counts).
    std::int64_t total() const { return saturatingAdd(saturatingAdd(left, right), other); }

    bool operator==(const DayStats&) const = default;

    nlohmann::json toJson() const;
    // Strict: all five members with numbers (whole numbers for the counts) and an object of
    // whole numbers for "apps"; other members are ignored.
    static std::optional<DayStats> fromJson(const nlohmann::json& json);
};

struct StatsData {
    // The front app of a click: bundle identifier and display name.
    struct FrontApp {
        std::string_view bundleIdentifier;
        std::string_view displayName;
    };
    // A day of `recentDays`: the date moved back by whole days, and that day's clicks.
    struct RecentDay {
        Date date = 0;
        std::int64_t clicks = 0;
        bool operator==(const RecentDay&) const = default;
    };
    struct BestDay {
        std::string dayKey;
        std::int64_t clicks = 0;
        bool operator==(const BestDay&) const = default;
    };
    struct TopApp {
        std::string bundleIdentifier;
        std::string displayName;
        std::int64_t clicks = 0;
        bool operator==(const TopApp&) const = default;
    };

    // One record per day that had at least one counted click or scroll tick, by day key.
    std::map<std::string, DayStats, std::less<>> days;
    // Display name of every bundle identifier ever counted, the latest name winning.
    std::map<std::string, std::string, std::less<>> appNames;
    // Total length of all finished recordings, in seconds.
    double recordingSeconds = 0;
    std::int64_t recordingsCount = 0;

    bool operator==(const StatsData&) const = default;

    // "%04d-%02d-%02d" of the date's day in the calendar.
    static std::string dayKey(Date date, const CalendarHelper& calendar);

    // Counting (mutating). One day-key computation and one or two map updates each. Every count
    // grows by a saturating add and stops at the largest 64-bit count.
    void recordClick(MouseButton button, std::optional<FrontApp> frontApp, Date date,
                     const CalendarHelper& calendar);
    // A count below 1 changes nothing. Scroll ticks are not attributed to apps.
    void recordScroll(std::int64_t ticks, Date date, const CalendarHelper& calendar);
    // Adds one recording; a length below 0 or not finite adds no seconds.
    void addRecording(double seconds);
    // Empties the per-app counts of the days before the date moved back by `keepDays` days.
    void trimAppDetail(Date date, std::int64_t keepDays, const CalendarHelper& calendar);

    // Queries.
    std::int64_t clicksOnDay(Date date, const CalendarHelper& calendar) const;
    std::int64_t totalClicks() const;
    std::int64_t totalScrollTicks() const;
    // recordingSeconds / 60 rounded to the nearest whole number, halves away from zero.
    std::int64_t recordingMinutes() const;
    // Consecutive days with at least one click, ending today, or yesterday while today has none.
    std::int64_t streak(Date today, const CalendarHelper& calendar) const;
    // The `count` days ending with the end date's day, oldest first.
    std::vector<RecentDay> recentDays(std::int64_t count, Date end, const CalendarHelper& calendar) const;
    std::int64_t clicksInLastDays(std::int64_t count, Date end, const CalendarHelper& calendar) const;
    // Clicks of the days of the date's year. Only records under day keys naming a real day
    // ("2025-03-14") count for a day, a week or a year; any other key counts in the all-time
    // totals only.
    std::int64_t clicksInYear(Date date, const CalendarHelper& calendar) const;
    // The day with the most clicks, the earlier on a tie; none when no day has a click. Only
    // records under real day keys are days.
    std::optional<BestDay> bestDay() const;
    // Clicks per app over the days from `firstDayKey` on (all days without it), most first,
    // equal counts by bundle identifier; at most `limit` entries. With a first day, records
    // under keys that are not real day keys are left out.
    std::vector<TopApp> topApps(std::int64_t limit, std::optional<std::string_view> firstDayKey = std::nullopt) const;

    nlohmann::json toJson() const;
    // Strict: all four members with the right types, every day object complete.
    static std::optional<StatsData> fromJson(const nlohmann::json& json);

    // The bytes of "stats.json": compact JSON. None only when the value cannot be written.
    std::optional<std::string> fileText() const;
    // Reads "stats.json"; none when the text is not JSON or does not decode.
    static std::optional<StatsData> fromFileText(std::string_view text);
};

struct StatsFormat {
    // Short text of a count: 42, 1.2k, 15k, 2.5M.
    static std::string compact(std::int64_t n);
};

} // namespace tocka
