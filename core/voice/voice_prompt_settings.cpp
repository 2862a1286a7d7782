/*
 * Writes the voice prompt settings to JSON and reads them back. Reading fills a local record and
 * returns it only when every member has passed, so a failure never yields half-read settings; the
 * first bad member ends the read with a reason.
 */
#include "core/voice/voice_prompt_settings.h"

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json VoicePromptSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["enabled"] = enabled;
    // A cleared key is written as an explicit null, because fromJson takes an absent member to
    // mean the default.
    json["hotKey"] = hotKey ? hotKey->toJson() : nlohmann::json(nullptr);
    json["vocabulary"] = vocabulary;
    json["autoReturn"] = autoReturn;
    return json;
}

std::optional<VoicePromptSettings> VoicePromptSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    VoicePromptSettings out;
    // Pairs each name with a pointer to its field, so both booleans share one check; a missing
    // member fails just as a wrong type does.
    for (auto [key, field] : {std::pair{"enabled", &out.enabled}, std::pair{"autoReturn", &out.autoReturn}}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_boolean()) return memberFailed(error, key, "is not true or false");
        *field = it->get<bool>();
    }
    const auto vocabulary = json.find("vocabulary");
    if (vocabulary == json.end() || !vocabulary->is_string()) return memberFailed(error, "vocabulary", "is not a text");
    out.vocabulary = vocabulary->get<std::string>();
    // A new record already holds the default key, so without this reset a stored null would bring
    // the default back.
    out.hotKey.reset();
    if (const auto it = json.find("hotKey"); it == json.end()) {
        out.hotKey = defaultHotKey();
    } else if (!it->is_null()) {
        std::string why;
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(*it, &why);
        if (!spec) return memberFailed(error, "hotKey", "is not a hot key: " + why);
        out.hotKey = std::move(spec);
    }
    return out;
}

} // namespace tocka
