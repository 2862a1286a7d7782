/*
 * Converts the settings to and from a JSON object. Decoding checks each member's presence and type
 * before reading it, and stops at the first failure, so a caller gets either a complete record or
 * none.
 */
#include "core/keyboard_sounds/keyboard_sounds_settings.h"

#include <string_view>

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json KeyboardSoundsSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["enabled"] = enabled;
    json["profile"] = profile;
    json["volume"] = volume;
    json["distinctKeys"] = distinctKeys;
    json["variation"] = variation;
    return json;
}

// Members are checked in the order enabled, distinctKeys, volume, variation, profile; if several
// are bad, the error concerns the first of these. Members with other names are ignored.
std::optional<KeyboardSoundsSettings> KeyboardSoundsSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");

    KeyboardSoundsSettings out;
    // Each pair ties a JSON name to the field it fills, so one loop body serves both booleans.
    for (auto [key, field] : {std::pair<const char*, bool KeyboardSoundsSettings::*>{"enabled", &KeyboardSoundsSettings::enabled},
                              std::pair<const char*, bool KeyboardSoundsSettings::*>{"distinctKeys",
                                                                                     &KeyboardSoundsSettings::distinctKeys}}) {
        const nlohmann::json* value = findMember(json, key);
        if (!value) return memberFailed(error, key, "is missing");
        if (!value->is_boolean()) return memberFailed(error, key, "is not a boolean");
        out.*field = value->get<bool>();
    }
    for (auto [key, field] : {std::pair<const char*, double KeyboardSoundsSettings::*>{"volume", &KeyboardSoundsSettings::volume},
                              std::pair<const char*, double KeyboardSoundsSettings::*>{"variation",
                                                                                       &KeyboardSoundsSettings::variation}}) {
        const nlohmann::json* value = findMember(json, key);
        if (!value) return memberFailed(error, key, "is missing");
        // Whole numbers pass too: a stored 1 is read as 1.0.
        if (!value->is_number()) return memberFailed(error, key, "is not a number");
        out.*field = value->get<double>();
    }
    const nlohmann::json* profile = findMember(json, "profile");
    if (!profile) return memberFailed(error, "profile", "is missing");
    if (!profile->is_string()) return memberFailed(error, "profile", "is not a string");
    // The id is not checked against the built-in profiles here; KeyboardProfiles::profile resolves
    // an unknown one.
    out.profile = profile->get<std::string>();
    return out;
}

} // namespace tocka
