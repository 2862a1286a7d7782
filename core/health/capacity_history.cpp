/*
 * Keeps a bounded list of capacity readings, at most one for a day, and stores it as JSON.
 * record() sorts by day and drops the oldest, and change() and daysSpanned() rely on that order
 * because they compare only the first and last samples. fromJson() keeps the stored order and does
 * not trim; both happen at the next successful record().
 */
#include "core/health/capacity_history.h"

#include <algorithm>
#include <charconv>

#include "core/stats/click_stats.h"

namespace tocka {

namespace {

std::optional<std::int64_t> historyInteger(const nlohmann::json& j) {
    // Unsigned numbers are tested first because is_number_integer accepts them too, and one above
    // the signed maximum must be refused.
    if (j.is_number_unsigned()) {
        auto u = j.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(u);
    }
    if (j.is_number_integer()) return j.get<std::int64_t>();
    return std::nullopt;
}

// Days since 1970-01-01 of a "YYYY-MM-DD" text (proleptic Gregorian), none for anything else.
std::optional<std::int64_t> historyDayNumber(const std::string& day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    int y = 0, m = 0, d = 0;
    auto read = [&](std::size_t from, std::size_t len, int& out) {
        auto [end, ec] = std::from_chars(day.data() + from, day.data() + from + len, out);
        return ec == std::errc() && end == day.data() + from + len;
    };
    if (!read(0, 4, y) || !read(5, 2, m) || !read(8, 2, d)) return std::nullopt;
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    // Howard Hinnant's days_from_civil.
    y -= m <= 2;
    // Years are counted from March, so a leap day falls at the end. For 2024-03-01 era is 5, yoe
    // 24, doy 0 and doe 8766, giving 730485 + 8766 - 719468 = 19783.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

} // namespace

bool CapacityHistory::record(const BatteryHealth& health, Date date, const CalendarHelper& calendar) {
    const std::string key = StatsData::dayKey(date, calendar);
    // The first reading of a day is kept and later ones are ignored. The search starts at the end,
    // where the newest days are.
    for (auto it = samples.rbegin(); it != samples.rend(); ++it)
        if (it->day == key) return false;
    samples.push_back({key, health.maximumCapacityPercent, health.cycleCount});
    // Days are compared as text, which matches calendar order for YYYY-MM-DD. A date earlier than
    // the last sample, for instance after the clock was set back, is thus moved to its place.
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.day < b.day; });
    const std::int64_t keep = std::max<std::int64_t>(limit, 1);
    // Removes from the front, so the oldest days go first: with a limit of 3, a fourth sample
    // pushes out the first. At least one sample remains even if limit is zero or negative.
    if (std::int64_t(samples.size()) > keep) samples.erase(samples.begin(), samples.end() - keep);
    return true;
}

std::optional<std::int64_t> CapacityHistory::change() const {
    if (samples.size() < 2) return std::nullopt;
    // Negative when capacity has fallen: 91 followed by 88 gives -3.
    return samples.back().maximumCapacityPercent - samples.front().maximumCapacityPercent;
}

std::optional<std::int64_t> CapacityHistory::daysSpanned() const {
    if (samples.size() < 2) return std::nullopt;
    auto first = historyDayNumber(samples.front().day);
    auto last = historyDayNumber(samples.back().day);
    if (!first || !last || *last < *first) return std::nullopt;
    // Both end days count, so the 1st to the 3rd of a month spans 3 days.
    return *last - *first + 1;
}

nlohmann::json CapacityHistory::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const Sample& s : samples) {
        nlohmann::json o = {{"day", s.day}, {"maximumCapacityPercent", s.maximumCapacityPercent}};
        // An unknown count is left out and not written as null, because fromJson() accepts a
        // missing cycleCount but rejects the whole history on a null one.
        if (s.cycleCount) o["cycleCount"] = *s.cycleCount;
        list.push_back(std::move(o));
    }
    return {{"samples", std::move(list)}, {"limit", limit}};
}

std::optional<CapacityHistory> CapacityHistory::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto samplesIt = json.find("samples");
    auto limitIt = json.find("limit");
    if (samplesIt == json.end() || !samplesIt->is_array() || limitIt == json.end()) return std::nullopt;
    auto limitValue = historyInteger(*limitIt);
    if (!limitValue) return std::nullopt;
    CapacityHistory h;
    // A limit below 1 is replaced by the default, whereas a missing or non-integer limit has
    // already failed the read.
    h.limit = *limitValue < 1 ? kDefaultLimit : *limitValue;
    for (const nlohmann::json& s : *samplesIt) {
        if (!s.is_object()) return std::nullopt;
        auto day = s.find("day");
        auto percent = s.find("maximumCapacityPercent");
        if (day == s.end() || !day->is_string() || percent == s.end()) return std::nullopt;
        auto p = historyInteger(*percent);
        if (!p) return std::nullopt;
        Sample sample{day->get<std::string>(), *p, std::nullopt};
        if (auto c = s.find("cycleCount"); c != s.end()) {
            auto cycles = historyInteger(*c);
            if (!cycles) return std::nullopt;
            sample.cycleCount = cycles;
        }
        h.samples.push_back(std::move(sample));
    }
    return h;
}

std::optional<CapacityHistory> CapacityHistory::decode(const std::string& text) {
    // The size is checked before parsing, so an oversized text costs no parsing work or memory.
    // With exceptions turned off, malformed JSON comes back as a discarded value and ends as none.
    if (text.size() > kMaxFileBytes) return std::nullopt;
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return fromJson(json);
}

} // namespace tocka
