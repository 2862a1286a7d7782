/*
 * Converts the auto-captions settings to JSON and back, giving up at the first member that does
 * not fit. Both directions must agree on the member names and on the raw style texts.
 */
#include "core/captions/auto_captions_settings.h"

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json AutoCaptionsSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["enabled"] = enabled;
    json["burnIn"] = burnIn;
    json["style"] = std::string(CaptionStyles::rawValue(style));
    // Null keeps the key present in the record; on reading, null and a missing key both leave
    // localeID empty.
    json["localeID"] = localeID ? nlohmann::json(*localeID) : nlohmann::json(nullptr);
    return json;
}

std::optional<AutoCaptionsSettings> AutoCaptionsSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    AutoCaptionsSettings out;
    // Pairs each key with the field it fills, so both flags get the same checks, and the error
    // names the first that fails.
    for (const auto& [key, field] : {std::pair{"enabled", &out.enabled}, std::pair{"burnIn", &out.burnIn}}) {
        const nlohmann::json* value = findMember(json, key);
        if (!value) return memberFailed(error, key, "is missing");
        if (!value->is_boolean()) return memberFailed(error, key, "is not true or false");
        *field = value->get<bool>();
    }
    const nlohmann::json* style = findMember(json, "style");
    if (!style) return memberFailed(error, "style", "is missing");
    if (!style->is_string()) return memberFailed(error, "style", "is not a string");
    const std::optional<CaptionStyle> parsed = CaptionStyles::fromRawValue(style->get_ref<const std::string&>());
    // An unknown style text fails the whole record instead of quietly becoming the default style.
    if (!parsed) return memberFailed(error, "style", "names no caption style");
    out.style = *parsed;
    if (const nlohmann::json* locale = findMember(json, "localeID"); locale && !locale->is_null()) {
        if (!locale->is_string()) return memberFailed(error, "localeID", "is not a string");
        out.localeID = locale->get<std::string>();
    }
    return out;
}

} // namespace tocka
