/*
 * Splits focus intervals into per-day seconds, reads them back by day, converts them to and from
 * JSON, and turns second counts into text. Writing and lookup both build the map key with
 * StatsData::dayKey, so a total is found only when the same calendar rules are used for both. The
 * formatting functions share one clamp that runs before any conversion to an integer.
 */
#include "core/focus/focus_totals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/foundation/decode_failure.h"
#include "core/stats/click_stats.h"

namespace tocka {

void FocusTotals::add(const DateInterval& interval, const CalendarHelper& calendar) {
    if (!(interval.start < interval.end)) return;
    Date cursor = interval.start;
    while (cursor < interval.end) {
        // With no next midnight the rest of the interval goes to the current day. An interval from
        // 23:50 to 00:20 takes two passes: 600 seconds for the first day, then 1200 for the
        // second.
        Date next = calendar.startOfNextDay(cursor).value_or(interval.end);
        // A calendar that cannot move forward ends the walk rather than loop.
        if (!(next > cursor)) next = interval.end;
        const Date pieceEnd = std::min(interval.end, next);
        // A new key starts at 0, so repeated intervals on one day add up.
        days[StatsData::dayKey(cursor, calendar)] += pieceEnd - cursor;
        cursor = pieceEnd;
    }
}

double FocusTotals::seconds(Date date, const CalendarHelper& calendar) const {
    const auto it = days.find(StatsData::dayKey(date, calendar));
    return it == days.end() ? 0 : it->second;
}

std::vector<std::pair<Date, double>> FocusTotals::recentDays(int count, Date end, const CalendarHelper& calendar) const {
    std::vector<std::pair<Date, double>> out;
    // Counts down so the oldest day comes first: a count of 3 gives offsets -2, -1 and 0. A count
    // of zero or less gives an empty list.
    for (int i = count - 1; i >= 0; --i) {
        std::optional<Date> date = calendar.addingDays(-i, end);
        if (!date) continue;
        out.emplace_back(*date, seconds(*date, calendar));
    }
    return out;
}

nlohmann::json FocusTotals::toJson() const {
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [key, value] : days) map[key] = value;
    return nlohmann::json{{"days", map}};
}

std::optional<FocusTotals> FocusTotals::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the totals are not an object");
    const nlohmann::json* days = findMember(json, "days");
    if (!days) return memberFailed(error, "days", "is missing");
    if (!days->is_object()) return memberFailed(error, "days", "is not an object");
    FocusTotals out;
    for (const auto& [key, value] : days->items()) {
        if (!value.is_number()) return memberFailed(error, "days", "holds a value that is not a number");
        out.days.emplace(key, value.get<double>());
    }
    return out;
}

namespace FocusFormat {

namespace {
// Far beyond any countdown or total a person keeps, and well inside a 64-bit integer, so the
// conversions below are always defined.
constexpr double kFormatLimitSeconds = 1e15;

double formatSeconds(double seconds) {
    // NaN would pass through the clamp, and casting it to an integer is undefined.
    if (std::isnan(seconds)) return 0;
    return std::clamp(seconds, -kFormatLimitSeconds, kFormatLimitSeconds);
}
} // namespace

std::string clock(double seconds) {
    // Rounding comes before the choice of format, so 3599.2 becomes 3600 and prints "1:00:00", not
    // "60:00".
    const auto t = static_cast<std::int64_t>(std::ceil(formatSeconds(seconds)));
    const std::int64_t s = t < 1 ? 0 : t;
    char text[64];
    if (t < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
    return text;
}

std::string minutes(double seconds) {
    const double clamped = std::max(0.0, formatSeconds(seconds));
    // Rounded to whole minutes before hours are split off, so 3599 seconds gives 60 and prints "1
    // h".
    const auto m = static_cast<std::int64_t>(std::round(clamped / 60));
    if (m < 60) return std::to_string(m) + " min";
    const std::int64_t h = m / 60;
    const std::int64_t r = m % 60;
    if (r == 0) return std::to_string(h) + " h";
    return std::to_string(h) + " h " + std::to_string(r) + " min";
}

} // namespace FocusFormat

} // namespace tocka
