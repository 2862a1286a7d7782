/*
 * Converts the settings to JSON and back, and separately limits the thresholds. Reading is all or
 * nothing: one missing or mistyped member rejects the whole object. It checks types but not
 * ranges, so a stored highPercent of 120 loads as 120 and becomes 100 only in the copy that
 * clamped() returns.
 */
#include "core/health/battery_health_settings.h"

#include <algorithm>

namespace tocka {

BatteryHealthSettings BatteryHealthSettings::clamped() const {
    BatteryHealthSettings s = *this;
    s.highPercent = std::clamp(highPercent, kHighMin, kHighMax);
    s.lowPercent = std::clamp(lowPercent, kLowMin, kLowMax);
    return s;
}

nlohmann::json BatteryHealthSettings::toJson() const {
    return {{"remindersEnabled", remindersEnabled},
            {"highPercent", highPercent},
            {"lowPercent", lowPercent},
            {"historyEnabled", historyEnabled}};
}

std::optional<BatteryHealthSettings> BatteryHealthSettings::fromJson(const nlohmann::json& json, std::string* error) {
    // Gives the failing paths one exit that fills error when the caller passed one; on success
    // error is left untouched.
    auto fail = [&](const std::string& problem) -> std::optional<BatteryHealthSettings> {
        if (error) *error = problem;
        return std::nullopt;
    };
    if (!json.is_object()) return fail("not an object");
    BatteryHealthSettings out;
    for (const char* key : {"remindersEnabled", "historyEnabled"}) {
        auto it = json.find(key);
        if (it == json.end()) return fail(std::string("member \"") + key + "\" is missing");
        if (!it->is_boolean()) return fail(std::string("member \"") + key + "\" is not a boolean");
        (std::string(key) == "remindersEnabled" ? out.remindersEnabled : out.historyEnabled) = it->get<bool>();
    }
    for (const char* key : {"highPercent", "lowPercent"}) {
        auto it = json.find(key);
        if (it == json.end()) return fail(std::string("member \"") + key + "\" is missing");
        // Unsigned values above INT64_MAX are refused here because reading them as signed would
        // change their value.
        if (!it->is_number_integer() || (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
            return fail(std::string("member \"") + key + "\" is not an integer");
        (std::string(key) == "highPercent" ? out.highPercent : out.lowPercent) = it->get<std::int64_t>();
    }
    return out;
}

} // namespace tocka
