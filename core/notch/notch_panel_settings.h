#pragma once
// The top-centre panel's stored settings ("tool.notch-panel"): whether the panel opens, which
// optional widgets it shows, and the quick note's text. Decoding needs all five members with
// their types; the tool settings store lays a stored object over the encoded defaults first, so
// missing members take their defaults and anything else undecodable yields the defaults.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tocka {

struct NotchPanelSettings {
    bool enabled = false;
    bool showClipboard = true;
    bool showNowPlaying = false;
    bool showNote = true;
    std::string note;

    bool operator==(const NotchPanelSettings&) const = default;

    nlohmann::json toJson() const;
    static std::optional<NotchPanelSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
