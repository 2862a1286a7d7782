#pragma once
// One sample of the battery's maximum capacity per calendar day, at most `limit` of them
// (five years of days unless a stored file says otherwise), oldest first. Its JSON encoding is
// the file "battery-capacity-history.json".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/calendar.h"
#include "core/foundation/clock.h"
#include "core/health/battery_model.h"

namespace tocka {

struct CapacityHistory {
    static constexpr std::int64_t kDefaultLimit = 1825;
    // Larger files are not read: five years of samples take well under 200 KB.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;
    static constexpr const char* kFileName = "battery-capacity-history.json";

    struct Sample {
        std::string day; // "2025-03-01"
        std::int64_t maximumCapacityPercent = 0;
        std::optional<std::int64_t> cycleCount;
        bool operator==(const Sample&) const = default;
    };

    std::vector<Sample> samples;
    std::int64_t limit = kDefaultLimit;

    bool operator==(const CapacityHistory&) const = default;

    // Adds the day's first sample (later ones of the same day change nothing), keeps day order
    // and trims the oldest past `limit`. True when a sample was added.
    bool record(const BatteryHealth& health, Date date, const CalendarHelper& calendar);
    // Newest minus oldest maximum capacity, in points; none with fewer than two samples.
    std::optional<std::int64_t> change() const;
    // The calendar days from the first sample's day to the last, both counted (2025-03-01 to
    // 2025-03-02 is 2); none with fewer than two samples or days that are no dates.
    std::optional<std::int64_t> daysSpanned() const;

    nlohmann::json toJson() const;
    // Strict: "samples" and "limit" at the top, "day" (string) and "maximumCapacityPercent"
    // (integer) in every sample, "cycleCount" an integer when present; anything else rejects
    // the whole. A limit below 1 loads as kDefaultLimit.
    static std::optional<CapacityHistory> fromJson(const nlohmann::json& json);
    static std::optional<CapacityHistory> decode(const std::string& text);
};

} // namespace tocka
