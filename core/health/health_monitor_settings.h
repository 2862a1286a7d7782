#pragma once
// The health monitor's stored settings, under "tool.health-monitor": the last-hour history and
// the CPU graph in the panel (which keeps the history running while it shows).

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tocka {

struct HealthMonitorSettings {
    bool historyEnabled = false;
    bool menuBarGraph = false;

    bool operator==(const HealthMonitorSettings&) const = default;
    nlohmann::json toJson() const { return {{"historyEnabled", historyEnabled}, {"menuBarGraph", menuBarGraph}}; }
    static std::optional<HealthMonitorSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr) {
        if (!json.is_object()) {
            if (error) *error = "not an object";
            return std::nullopt;
        }
        HealthMonitorSettings out;
        for (const char* key : {"historyEnabled", "menuBarGraph"}) {
            auto it = json.find(key);
            if (it == json.end() || !it->is_boolean()) {
                if (error) *error = std::string("member \"") + key + "\" is missing or not a boolean";
                return std::nullopt;
            }
            (std::string(key) == "historyEnabled" ? out.historyEnabled : out.menuBarGraph) = it->get<bool>();
        }
        return out;
    }
};

} // namespace tocka
