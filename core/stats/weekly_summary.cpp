#include "core/stats/weekly_summary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include "core/foundation/saturating.h"

namespace tocka {
namespace {

constexpr std::int64_t kDaysInWeek = 7;

// Halves away from zero, clamped to the 64-bit range.
std::int64_t roundHalfAway(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return std::llround(value);
}

} // namespace

WeeklySummary WeeklySummary::make(const StatsData& stats, Date now, const CalendarHelper& calendar) {
    WeeklySummary summary;

    for (const StatsData::RecentDay& day : stats.recentDays(kDaysInWeek, now, calendar))
        summary.days.push_back({day.date, day.clicks});

    for (const Day& day : summary.days) {
        summary.totalClicks = saturatingAdd(summary.totalClicks, day.clicks);
        if (day.clicks <= 0) continue;
        ++summary.activeDays;
        const std::optional<Day>& best = summary.busiestDay;
        if (!best || day.clicks > best->clicks || (day.clicks == best->clicks && day.date > best->date))
            summary.busiestDay = day;
    }

    summary.streak = stats.streak(now, calendar);

    // Apps: the records of the seven day keys; ties go to the first bundle identifier in text
    // order, which is the order the table is walked in.
    std::set<std::string> keys;
    for (const Day& day : summary.days) keys.insert(StatsData::dayKey(day.date, calendar));
    std::map<std::string_view, std::int64_t> perApp;
    for (const std::string& key : keys) {
        auto record = stats.days.find(key);
        if (record == stats.days.end()) continue;
        for (const auto& [bundle, clicks] : record->second.apps) {
            std::int64_t& total = perApp[bundle];
            total = saturatingAdd(total, clicks);
        }
    }
    const std::pair<const std::string_view, std::int64_t>* best = nullptr;
    for (const auto& entry : perApp)
        if (!best || entry.second > best->second) best = &entry;
    if (best && best->second > 0) {
        auto name = stats.appNames.find(best->first);
        summary.topApp = TopApp{name == stats.appNames.end() ? std::string(best->first) : name->second, best->second};
    }

    if (std::optional<Date> weekBefore = calendar.addingDays(-kDaysInWeek, now)) {
        const std::int64_t previous = stats.clicksInLastDays(kDaysInWeek, *weekBefore, calendar);
        // Negative counts exist only in a hand-edited file; the change never reads below -100 %.
        if (previous > 0)
            summary.change = std::max(-1.0, (double(summary.totalClicks) - double(previous)) / double(previous));
    }
    return summary;
}

std::int64_t WeeklySummary::averagePerDay() const {
    if (days.empty()) return 0;
    return roundHalfAway(double(totalClicks) / double(days.size()));
}

std::optional<std::string> WeeklySummary::changeText() const {
    if (!change) return std::nullopt;
    const std::int64_t percent = roundHalfAway(*change * 100.0);
    if (percent == 0) return "Same as last week";
    // The magnitude as unsigned, so the most negative value needs no negation.
    const std::uint64_t magnitude = percent > 0 ? std::uint64_t(percent) : 0 - std::uint64_t(percent);
    return (percent > 0 ? "+" : "\u2212") + std::to_string(magnitude) + " % vs last week";
}

} // namespace tocka
