/*
 * Converts the spotlight settings to and from their stored JSON record. Reading fills a fresh
 * value member by member and gives up at the first bad one, so the caller gets a complete record
 * or none, with the reason in `error`.
 */
#include "core/spotlight/cursor_spotlight_settings.h"

#include <utility>

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json CursorSpotlightSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    if (hotKey) json["hotKey"] = hotKey->toJson();
    json["mode"] = std::string(toRaw(mode));
    json["radius"] = radius;
    json["dim"] = dim;
    json["zoom"] = zoom;
    json["autoWhileRecording"] = autoWhileRecording;
    return json;
}

std::optional<CursorSpotlightSettings> CursorSpotlightSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    CursorSpotlightSettings out;
    // Missing and null both mean no hot key. A hot key that is present but malformed fails the
    // whole record instead of being dropped.
    if (const auto it = json.find("hotKey"); it != json.end() && !it->is_null()) {
        std::string why;
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(*it, &why);
        if (!spec) return memberFailed(error, "hotKey", "is not a hot key: " + why);
        out.hotKey = std::move(spec);
    }
    const auto mode = json.find("mode");
    if (mode == json.end() || !mode->is_string()) return memberFailed(error, "mode", "is not a text");
    const std::optional<SpotlightMode> parsed = fromRaw<SpotlightMode>(mode->get<std::string>());
    if (!parsed) return memberFailed(error, "mode", "is neither \"spotlight\" nor \"magnifier\"");
    out.mode = *parsed;
    // Each key is paired with the field it fills, so the three numbers share one check. Whole
    // numbers pass too: a zoom of 2 is read as 2.0. No range is enforced.
    for (auto [key, field] : {std::pair{"radius", &out.radius}, std::pair{"dim", &out.dim}, std::pair{"zoom", &out.zoom}}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number()) return memberFailed(error, key, "is not a number");
        *field = it->get<double>();
    }
    const auto automatic = json.find("autoWhileRecording");
    if (automatic == json.end() || !automatic->is_boolean())
        return memberFailed(error, "autoWhileRecording", "is not true or false");
    out.autoWhileRecording = automatic->get<bool>();
    return out;
}

} // namespace tocka
