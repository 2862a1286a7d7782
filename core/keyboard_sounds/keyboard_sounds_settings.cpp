#include "core/keyboard_sounds/keyboard_sounds_settings.h"

#include <string_view>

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

std::optional<KeyboardSoundsSettings> KeyboardSoundsSettings::fromJson(const nlohmann::json& json, std::string* error) {
    auto fail = [&](std::string_view key, std::string_view problem) -> std::optional<KeyboardSoundsSettings> {
        if (error) *error = "member \"" + std::string(key) + "\" " + std::string(problem);
        return std::nullopt;
    };
    if (!json.is_object()) {
        if (error) *error = "the record is not a JSON object";
        return std::nullopt;
    }
    // The member `key`, or null when it is missing.
    auto member = [&](const char* key) -> const nlohmann::json* {
        const auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };

    KeyboardSoundsSettings out;
    for (auto [key, field] : {std::pair<const char*, bool KeyboardSoundsSettings::*>{"enabled", &KeyboardSoundsSettings::enabled},
                              std::pair<const char*, bool KeyboardSoundsSettings::*>{"distinctKeys",
                                                                                     &KeyboardSoundsSettings::distinctKeys}}) {
        const nlohmann::json* value = member(key);
        if (!value) return fail(key, "is missing");
        if (!value->is_boolean()) return fail(key, "is not a boolean");
        out.*field = value->get<bool>();
    }
    for (auto [key, field] : {std::pair<const char*, double KeyboardSoundsSettings::*>{"volume", &KeyboardSoundsSettings::volume},
                              std::pair<const char*, double KeyboardSoundsSettings::*>{"variation",
                                                                                       &KeyboardSoundsSettings::variation}}) {
        const nlohmann::json* value = member(key);
        if (!value) return fail(key, "is missing");
        if (!value->is_number()) return fail(key, "is not a number");
        out.*field = value->get<double>();
    }
    const nlohmann::json* profile = member("profile");
    if (!profile) return fail("profile", "is missing");
    if (!profile->is_string()) return fail("profile", "is not a string");
    out.profile = profile->get<std::string>();
    return out;
}

} // namespace tocka
