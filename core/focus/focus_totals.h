#pragma once
// The focus timer's results as numbers and words. FocusTotals keeps the focused seconds of each
// calendar day (an interval over midnight is split between the days it covers); FocusFormat
// writes a remaining time as a countdown clock and a total as minutes.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/focus/focus_timer_state.h"
#include "core/foundation/calendar.h"

namespace tocka {

struct FocusTotals {
    // Focused seconds per day key ("2025-03-07"); a day without focus has no entry.
    std::map<std::string, double> days;

    bool operator==(const FocusTotals&) const = default;

    // Adds the interval's seconds to the days it covers, split at the calendar's midnights.
    // An interval that does not move forward adds nothing.
    void add(const DateInterval& interval, const CalendarHelper& calendar);
    // The seconds of the date's day; 0 when none.
    double seconds(Date date, const CalendarHelper& calendar) const;
    // `count` (date, seconds) pairs, oldest first, ending with the end date's day; a day the
    // calendar cannot form is left out.
    std::vector<std::pair<Date, double>> recentDays(int count, Date end, const CalendarHelper& calendar) const;

    // {"days": {key: seconds}}.
    nlohmann::json toJson() const;
    // Requires "days", an object of numbers.
    static std::optional<FocusTotals> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

namespace FocusFormat {

// "MM:SS" below an hour, "H:MM:SS" from one; seconds are rounded up, negatives count as 0
// (0.2 gives "00:01").
std::string clock(double seconds);
// Whole minutes, halves away from zero: "25 min", "1 h", "1 h 30 min".
std::string minutes(double seconds);

} // namespace FocusFormat

} // namespace tocka
