/*
 * Counts clicks, scroll ticks and recordings into one value, answers questions about them and
 * converts the value to and from JSON. Each counting call that takes a date turns it into a day
 * key and finds or creates that day's record in the sorted map `days`. Text order of such keys is
 * date order, which the range walks and tie rules below rely on. Loading is all or nothing, but it
 * accepts any text as a day key and negative counts, so queries that need real days filter with
 * isDayKey and several ask for at least one click.
 */
#include "core/stats/click_stats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/foundation/json_numbers.h"
#include "core/foundation/json_writer.h"

namespace tocka {
namespace {

using nlohmann::json;

// A whole number that fits 64 bits, however it is written (3 or 3.0).
bool readInt64(const json& value, std::int64_t& out) {
    // out is written only on success, so a failed read leaves the caller's value as it was.
    const std::optional<std::int64_t> whole = JsonNumbers::wholeNumber(value);
    if (!whole) return false;
    out = *whole;
    return true;
}

// out is assigned before the finite check, so after a false result it may hold a value that is not
// finite and must be dropped.
bool readDouble(const json& value, double& out) {
    if (!value.is_number()) return false;
    out = value.get<double>();
    return std::isfinite(out);
}

// The pointer leads into `object` and is good only while that lives unchanged. A member holding
// JSON null still gives a pointer, so callers check the type themselves.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Round to the nearest whole number, halves away from zero, within the 64-bit range.
std::int64_t roundToInt64(double value) {
    if (std::isnan(value)) return 0;
    // As a double this literal is 2^63, the first value too large for 64 bits, so >= is needed.
    // llround has no defined result outside the range, hence both bounds are tested before it.
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return std::llround(value);
}

// "dddd-dd-dd" naming a real day of the Gregorian calendar ("2024-02-29" but not "2025-02-29",
// "2025-13-01" or "2025-xx-yy"). Records under other keys (a hand-edited file) count in the
// all-time totals only, never for a day, a week or a year.
bool isDayKey(std::string_view key) {
    // The length is settled first, so the fixed positions read below exist.
    if (key.size() != 10) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? key[i] != '-' : (key[i] < '0' || key[i] > '9')) return false;
    }
    // Works only on characters already found to be digits; number(5, 2) of "2024-02-29" gives 2.
    const auto number = [key](std::size_t from, std::size_t length) {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i) value = value * 10 + (key[i] - '0');
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    // The month must be in 1...12 before it indexes the table below.
    if (month < 1 || month > 12 || day < 1) return false;
    constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February 2024 allows 28 + 1 = 29 days; 1900 divides by 100 but not by 400, so its February
    // stays at 28.
    return day <= kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
}

// value with one decimal and the suffix, ".0" dropped: 1.2k, 10k, 2.5M.
std::string oneDecimal(double value, char suffix) {
    // The largest input is the biggest 64-bit count divided by a million, about 9.2e12, which
    // takes 15 characters here. to_chars ignores the locale, so the separator is a dot and the
    // ".0" test holds.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::string text(buffer, result.ptr);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    text.push_back(suffix);
    return text;
}

} // namespace

// MARK: DayStats

json DayStats::toJson() const {
    json appsJson = json::object();
    for (const auto& [bundle, clicks] : apps) appsJson[bundle] = clicks;
    return json{{"left", left}, {"right", right}, {"other", other}, {"scrollTicks", scrollTicks},
                {"apps", std::move(appsJson)}};
}

// Walks a table that pairs each key with the field it fills. One missing or unfit count rejects
// the whole day, and the half-filled `day` is discarded with it.
std::optional<DayStats> DayStats::fromJson(const json& object) {
    if (!object.is_object()) return std::nullopt;
    DayStats day;
    const std::pair<const char*, std::int64_t*> counts[] = {
        {"left", &day.left}, {"right", &day.right}, {"other", &day.other}, {"scrollTicks", &day.scrollTicks}};
    for (const auto& [key, target] : counts) {
        const json* value = member(object, key);
        if (!value || !readInt64(*value, *target)) return std::nullopt;
    }
    const json* apps = member(object, "apps");
    if (!apps || !apps->is_object()) return std::nullopt;
    for (auto it = apps->begin(); it != apps->end(); ++it) {
        std::int64_t clicks = 0;
        if (!readInt64(it.value(), clicks)) return std::nullopt;
        day.apps.emplace(it.key(), clicks);
    }
    return day;
}

// MARK: Counting

std::string StatsData::dayKey(Date date, const CalendarHelper& calendar) {
    return calendar.dayKey(date);
}

void StatsData::recordClick(MouseButton button, std::optional<FrontApp> frontApp, Date date,
                            const CalendarHelper& calendar) {
    // The first event of a day creates a zeroed record; later ones find it with the same single
    // lookup.
    DayStats& day = days.try_emplace(dayKey(date, calendar)).first->second;
    // Counts grow by saturating adds: a hand-edited file may already hold the largest count.
    switch (button) {
    case MouseButton::left: day.left = saturatingAdd(day.left, 1); break;
    case MouseButton::right: day.right = saturatingAdd(day.right, 1); break;
    case MouseButton::other: day.other = saturatingAdd(day.other, 1); break;
    }
    // Such a click is in the day's total but under no app, so the app counts may add up to less
    // than the total.
    if (!frontApp) return;

    // The map compares string views directly, so a string is built only when an app is new to the
    // day.
    if (auto it = day.apps.find(frontApp->bundleIdentifier); it != day.apps.end())
        it->second = saturatingAdd(it->second, 1);
    else
        day.apps.emplace(std::string(frontApp->bundleIdentifier), 1);

    if (auto it = appNames.find(frontApp->bundleIdentifier); it != appNames.end()) {
        if (it->second != frontApp->displayName) it->second.assign(frontApp->displayName);
    } else {
        appNames.emplace(std::string(frontApp->bundleIdentifier), std::string(frontApp->displayName));
    }
}

void StatsData::recordScroll(std::int64_t ticks, Date date, const CalendarHelper& calendar) {
    // Leaving before the lookup keeps an empty record from being created for the day.
    if (ticks < 1) return;
    std::int64_t& scrollTicks = days.try_emplace(dayKey(date, calendar)).first->second.scrollTicks;
    scrollTicks = saturatingAdd(scrollTicks, ticks);
}

void StatsData::addRecording(double seconds) {
    // A length that is not finite would make the whole value unwritable as JSON.
    // The sum stays finite too: at the largest double it stops.
    if (std::isfinite(seconds) && seconds >= 0) {
        const double sum = recordingSeconds + seconds;
        recordingSeconds = std::isfinite(sum) ? sum : std::numeric_limits<double>::max();
    }
    // The recording counts even when its length was rejected above.
    recordingsCount = saturatingAdd(recordingsCount, 1);
}

void StatsData::trimAppDetail(Date date, std::int64_t keepDays, const CalendarHelper& calendar) {
    // The smallest 64-bit value has no positive counterpart, so negating it below would overflow.
    if (keepDays == INT64_MIN) return;
    const std::optional<Date> cutoff = calendar.addingDays(-keepDays, date);
    if (!cutoff) return;
    const std::string cutoffKey = dayKey(*cutoff, calendar);
    // Stops at the first key not below the cutoff, so the cutoff day keeps its detail: 30 days
    // back from 2025-03-31 is 2025-03-01, and 2025-02-28 is the last day emptied. Only the app
    // maps go; the day's own counts stay, so click totals do not change.
    for (auto it = days.begin(); it != days.end() && it->first < cutoffKey; ++it) it->second.apps.clear();
}

// MARK: Queries

std::int64_t StatsData::clicksOnDay(Date date, const CalendarHelper& calendar) const {
    // find, unlike the counting calls, adds no record for a day that was never counted.
    auto it = days.find(dayKey(date, calendar));
    return it == days.end() ? 0 : it->second.total();
}

std::int64_t StatsData::totalClicks() const {
    std::int64_t sum = 0;
    for (const auto& [key, day] : days) sum = saturatingAdd(sum, day.total());
    return sum;
}

std::int64_t StatsData::totalScrollTicks() const {
    std::int64_t sum = 0;
    for (const auto& [key, day] : days) sum = saturatingAdd(sum, day.scrollTicks);
    return sum;
}

// 90 seconds are 1.5 minutes and give 2; 89 seconds give 1.
std::int64_t StatsData::recordingMinutes() const { return roundToInt64(recordingSeconds / 60.0); }

std::int64_t StatsData::streak(Date today, const CalendarHelper& calendar) const {
    // A day without clicks so far does not break the streak. With clicks on the 10th, 11th and
    // 12th and none yet on the 13th, the walk starts at the 12th and gives 3.
    std::optional<Date> cursor = clicksOnDay(today, calendar) >= 1 ? std::optional(today)
                                                                  : calendar.addingDays(-1, today);
    std::int64_t count = 0;
    while (cursor) {
        auto it = days.find(dayKey(*cursor, calendar));
        // A record may hold scroll ticks alone, so its presence is not enough to continue the
        // streak.
        if (it == days.end() || it->second.total() < 1) break;
        ++count;
        cursor = calendar.addingDays(-1, *cursor);
    }
    return count;
}

std::vector<StatsData::RecentDay> StatsData::recentDays(std::int64_t count, Date end,
                                                        const CalendarHelper& calendar) const {
    std::vector<RecentDay> result;
    if (count <= 0) return result;
    // The cap only limits the memory taken up front for a huge count; the vector still grows past
    // it when needed.
    result.reserve(std::size_t(std::min<std::int64_t>(count, 1 << 16)));
    // A count of 7 runs the offsets from 6 down to 0, which puts the oldest day first and the end
    // date last.
    for (std::int64_t offset = count - 1; offset >= 0; --offset) {
        // A date the calendar cannot form is skipped, so the result may be shorter than `count`.
        // Days without a record appear with 0 clicks.
        if (auto date = calendar.addingDays(-offset, end)) result.push_back({*date, clicksOnDay(*date, calendar)});
    }
    return result;
}

std::int64_t StatsData::clicksInLastDays(std::int64_t count, Date end, const CalendarHelper& calendar) const {
    std::int64_t sum = 0;
    for (const auto& day : recentDays(count, end, calendar)) sum = saturatingAdd(sum, day.clicks);
    return sum;
}

std::int64_t StatsData::clicksInYear(Date date, const CalendarHelper& calendar) const {
    const int year = calendar.dayOf(date).value_or(CalendarHelper::YearMonthDay{}).year;
    char prefix[16];
    // The trailing dash ends the year, and zero padding matches the four-digit form of the keys.
    const int length = std::snprintf(prefix, sizeof prefix, "%04d-", year);
    const std::string_view wanted(prefix, std::size_t(length));
    std::int64_t sum = 0;
    // Keys sharing a prefix lie next to each other in the sorted map, so for "2025-" the walk
    // begins at the first such key and ends at the first without it, leaving other years unread.
    for (auto it = days.lower_bound(wanted); it != days.end() && it->first.starts_with(wanted); ++it)
        if (isDayKey(it->first)) sum = saturatingAdd(sum, it->second.total());
    return sum;
}

std::optional<StatsData::BestDay> StatsData::bestDay() const {
    std::optional<BestDay> best;
    for (const auto& [key, day] : days) {
        if (!isDayKey(key)) continue;
        const std::int64_t clicks = day.total();
        // The walk goes from early to late, and the strict comparison lets the earlier day keep a
        // tie.
        if (clicks >= 1 && (!best || clicks > best->clicks)) best = BestDay{key, clicks};
    }
    return best;
}

std::vector<StatsData::TopApp> StatsData::topApps(std::int64_t limit,
                                                  std::optional<std::string_view> firstDayKey) const {
    std::vector<TopApp> result;
    if (limit <= 0) return result;
    // The views point at keys inside `days`, which this const method leaves unchanged; they are
    // copied into strings only for the entries returned.
    std::map<std::string_view, std::int64_t> sums;
    for (auto it = firstDayKey ? days.lower_bound(*firstDayKey) : days.begin(); it != days.end(); ++it) {
        // Without a first day, records under odd keys count too, as they do in the all-time
        // totals.
        if (firstDayKey && !isDayKey(it->first)) continue;
        for (const auto& [bundle, clicks] : it->second.apps) sums[bundle] = saturatingAdd(sums[bundle], clicks);
    }

    std::vector<std::pair<std::string_view, std::int64_t>> ranked(sums.begin(), sums.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        // Bundle identifiers are unique here, so no two entries compare equal and the order is the
        // same on every run.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (std::int64_t(ranked.size()) > limit) ranked.resize(std::size_t(limit));
    for (const auto& [bundle, clicks] : ranked) {
        // An app without a stored name is shown by its bundle identifier.
        auto name = appNames.find(bundle);
        result.push_back({std::string(bundle), std::string(name == appNames.end() ? bundle : name->second), clicks});
    }
    return result;
}

// MARK: JSON

json StatsData::toJson() const {
    json daysJson = json::object();
    for (const auto& [key, day] : days) daysJson[key] = day.toJson();
    json namesJson = json::object();
    for (const auto& [bundle, name] : appNames) namesJson[bundle] = name;
    return json{{"days", std::move(daysJson)}, {"appNames", std::move(namesJson)},
                {"recordingSeconds", recordingSeconds}, {"recordingsCount", recordingsCount}};
}

std::optional<StatsData> StatsData::fromJson(const json& object) {
    if (!object.is_object()) return std::nullopt;
    const json* daysJson = member(object, "days");
    const json* namesJson = member(object, "appNames");
    const json* seconds = member(object, "recordingSeconds");
    const json* count = member(object, "recordingsCount");
    // `seconds` and `count` are tested only for presence; their types are checked by the readers
    // below.
    if (!daysJson || !daysJson->is_object() || !namesJson || !namesJson->is_object() || !seconds || !count)
        return std::nullopt;

    StatsData data;
    if (!readDouble(*seconds, data.recordingSeconds) || !readInt64(*count, data.recordingsCount))
        return std::nullopt;
    // Keys are taken over unchecked, so a record under an odd key survives loading and saving.
    for (auto it = daysJson->begin(); it != daysJson->end(); ++it) {
        auto day = DayStats::fromJson(it.value());
        if (!day) return std::nullopt;
        data.days.emplace(it.key(), std::move(*day));
    }
    for (auto it = namesJson->begin(); it != namesJson->end(); ++it) {
        if (!it.value().is_string()) return std::nullopt;
        data.appNames.emplace(it.key(), it.value().get<std::string>());
    }
    return data;
}

std::optional<std::string> StatsData::fileText() const { return writeJson(toJson()); }

std::optional<StatsData> StatsData::fromFileText(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value instead of a throw.
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return fromJson(parsed);
}

// MARK: StatsFormat

std::string StatsFormat::compact(std::int64_t n) {
    // Negative counts also end here and are written out in full.
    if (n <= 999) return std::to_string(n);
    // This step rounds, so 1234 gives 1.2k and 9999 gives 10k.
    if (n <= 9'999) return oneDecimal(double(n) / 1000.0, 'k');
    // Whole division cuts off instead: 15999 gives 15k, and 999999 gives 999k rather than 1000k.
    if (n <= 999'999) return std::to_string(n / 1000) + "k";
    return oneDecimal(double(n) / 1'000'000.0, 'M');
}

} // namespace tocka
