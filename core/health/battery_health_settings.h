#pragma once
// The battery health tool's stored settings, under "tool.battery-health". Thresholds edited in
// the stored file past the steppers' ranges are clamped when the tool uses them (clamped()).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tocka {

struct BatteryHealthSettings {
    bool remindersEnabled = false;
    std::int64_t highPercent = 80;
    std::int64_t lowPercent = 20;
    bool historyEnabled = true;

    static constexpr std::int64_t kHighMin = 50, kHighMax = 100;
    static constexpr std::int64_t kLowMin = 5, kLowMax = 50;
    static constexpr std::int64_t kStep = 5;

    bool operator==(const BatteryHealthSettings&) const = default;

    // The thresholds held inside their steppers' ranges.
    BatteryHealthSettings clamped() const;

    nlohmann::json toJson() const;
    static std::optional<BatteryHealthSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
