/*
 * Compares two horizontal positions, bounds a timer delay, and converts the tidy settings to and
 * from JSON. Neither JSON direction bounds the delay, so a stored 0.5 survives a load and save and
 * becomes 2 only in autoCollapseDelay().
 */
#include "core/menu_bar_tidy/menu_bar_tidy_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/foundation/decode_failure.h"

namespace tocka {

bool MenuBarTidyLayout::isOrdered(std::optional<double> left, std::optional<double> right) {
    if (!left || !right) return true;
    return *right > *left;
}

double MenuBarTidyLayout::autoCollapseDelay(double seconds) {
    // std::clamp relies on comparisons, which are false for NaN, so NaN would come out of it
    // unchanged. Other values go through the clamp: 1 gives 2, and 100000 or infinity gives 86400.
    if (std::isnan(seconds)) return kShortestAutoCollapse;
    return std::clamp(seconds, kShortestAutoCollapse, kLongestAutoCollapse);
}

nlohmann::json MenuBarTidySettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["enabled"] = enabled;
    json["autoCollapse"] = autoCollapse;
    json["autoCollapseSeconds"] = autoCollapseSeconds;
    json["alwaysHiddenSection"] = alwaysHiddenSection;
    return json;
}

std::optional<MenuBarTidySettings> MenuBarTidySettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    MenuBarTidySettings out;
    // Each key is paired with the address of the flag it fills; the first missing or mistyped one
    // ends the read, and the partly filled record is dropped.
    for (auto [key, field] : {std::pair{"enabled", &out.enabled}, std::pair{"autoCollapse", &out.autoCollapse},
                              std::pair{"alwaysHiddenSection", &out.alwaysHiddenSection}}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_boolean()) return memberFailed(error, key, "is not true or false");
        *field = it->get<bool>();
    }
    const auto seconds = json.find("autoCollapseSeconds");
    if (seconds == json.end() || !seconds->is_number()) return memberFailed(error, "autoCollapseSeconds", "is not a number");
    out.autoCollapseSeconds = seconds->get<double>();
    return out;
}

} // namespace tocka
