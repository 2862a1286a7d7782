/*
 * Converts the settings record to JSON and back, checking each member's presence and type before
 * reading it. Decoding fills a local record that is returned only after the last check, so a
 * failure never hands out a half-filled one. The first problem found ends the decoding and
 * supplies the error text.
 */
#include "core/keep_awake/keep_awake_settings.h"

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json KeepAwakeSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["keepDisplayOn"] = keepDisplayOn;
    // Stored as the raw string and not the enum's number, so reordering the cases does not change
    // the meaning of stored records.
    json["hotkeyDuration"] = std::string(KeepAwakeDurations::rawValue(hotkeyDuration));
    if (hotkey) json["hotkey"] = hotkey->toJson();
    // An empty list is still written, as [], because fromJson requires the member.
    json["whileAppsRun"] = whileAppsRun;
    json["whileOnPower"] = whileOnPower;
    return json;
}

std::optional<KeepAwakeSettings> KeepAwakeSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    KeepAwakeSettings out;

    for (auto [key, field] : {std::pair<const char*, bool*>{"keepDisplayOn", &out.keepDisplayOn},
                              {"whileOnPower", &out.whileOnPower}}) {
        const nlohmann::json* member = findMember(json, key);
        if (!member) return memberFailed(error, key, "is missing");
        // The type is tested first because the library's get throws on a mismatch, while this
        // function reports through its result; the string checks below serve the same end.
        if (!member->is_boolean()) return memberFailed(error, key, "is not a boolean");
        *field = member->get<bool>();
    }

    const nlohmann::json* duration = findMember(json, "hotkeyDuration");
    if (!duration) return memberFailed(error, "hotkeyDuration", "is missing");
    if (!duration->is_string()) return memberFailed(error, "hotkeyDuration", "is not a string");
    const std::optional<KeepAwakeDuration> parsed =
        KeepAwakeDurations::fromRawValue(duration->get_ref<const std::string&>());
    if (!parsed) return memberFailed(error, "hotkeyDuration", "is not a duration");
    out.hotkeyDuration = *parsed;

    // Absent and null both leave hotkey unset. Any other value must decode, and the nested reason
    // is appended to this member's message.
    if (const nlohmann::json* key = findMember(json, "hotkey"); key && !key->is_null()) {
        std::string why;
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(*key, &why);
        if (!spec) return memberFailed(error, "hotkey", "is not a hot key: " + why);
        out.hotkey = std::move(spec);
    }

    const nlohmann::json* apps = findMember(json, "whileAppsRun");
    if (!apps) return memberFailed(error, "whileAppsRun", "is missing");
    if (!apps->is_array()) return memberFailed(error, "whileAppsRun", "is not an array");
    // Order and duplicates are kept as stored; one id of the wrong type rejects the whole record.
    for (const nlohmann::json& id : *apps) {
        if (!id.is_string()) return memberFailed(error, "whileAppsRun", "holds an id that is not a string");
        out.whileAppsRun.push_back(id.get<std::string>());
    }
    return out;
}

} // namespace tocka
