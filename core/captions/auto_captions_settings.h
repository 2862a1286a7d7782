#pragma once
// The auto-captions tool's stored settings, under "tool.auto-captions":
//   {"enabled": false, "burnIn": false, "style": "classic", "localeID": null}
// "localeID" null (or missing) means the language of this computer. The decoder is strict:
// "enabled", "burnIn" and "style" must be there with their types, "style" one of the four raw
// values, "localeID" a string or null; anything else makes the whole record fall back to the
// defaults (the settings box lays the stored keys over the encoded defaults first).

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/captions/caption_style.h"

namespace tocka {

struct AutoCaptionsSettings {
    bool enabled = false;
    bool burnIn = false;
    CaptionStyle style = CaptionStyle::classic;
    std::optional<std::string> localeID;

    bool operator==(const AutoCaptionsSettings&) const = default;

    nlohmann::json toJson() const;
    static std::optional<AutoCaptionsSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
