/*
 * Converts the agent alert settings to and from a JSON record and picks the tone for an event.
 * toJson and fromJson share their key names, so a key must change in both. Reading is all or
 * nothing: fromJson fills a local object and returns it only when every check has passed. Tones
 * are kept as text and become an AlertTone only in toneFor.
 */
#include "core/agent/agent_alert_settings.h"

#include <string_view>
#include <utility>

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json AgentAlertSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["enabled"] = enabled;
    json["volume"] = volume;
    json["claude"] = claude;
    json["codex"] = codex;
    json["glow"] = glow;
    nlohmann::json toneObject = nlohmann::json::object();
    for (const auto& [event, tone] : tones) toneObject[event] = tone;
    json["tones"] = std::move(toneObject);
    // The key is left out when there is no backup; fromJson reads a missing key and a null alike
    // as none.
    if (claudeBackup) json["claudeBackup"] = claudeBackup->toJson();
    if (codexBackup) json["codexBackup"] = codexBackup->toJson();
    return json;
}

std::optional<AgentAlertSettings> AgentAlertSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");

    AgentAlertSettings out;
    using Flag = bool AgentAlertSettings::*;
    // Member pointers let one loop read all four flags. Each is required: a missing flag fails the
    // record instead of keeping its default.
    for (auto [key, field] : {std::pair<const char*, Flag>{"enabled", &AgentAlertSettings::enabled},
                              std::pair<const char*, Flag>{"claude", &AgentAlertSettings::claude},
                              std::pair<const char*, Flag>{"codex", &AgentAlertSettings::codex},
                              std::pair<const char*, Flag>{"glow", &AgentAlertSettings::glow}}) {
        const nlohmann::json* value = findMember(json, key);
        if (!value) return memberFailed(error, key, "is missing");
        if (!value->is_boolean()) return memberFailed(error, key, "is not a boolean");
        out.*field = value->get<bool>();
    }
    const nlohmann::json* volume = findMember(json, "volume");
    if (!volume) return memberFailed(error, "volume", "is missing");
    // Integers pass too, so a volume written as 1 reads as 1.0.
    if (!volume->is_number()) return memberFailed(error, "volume", "is not a number");
    out.volume = volume->get<double>();

    const nlohmann::json* tones = findMember(json, "tones");
    if (!tones) return memberFailed(error, "tones", "is missing");
    if (!tones->is_object()) return memberFailed(error, "tones", "is not an object");
    // Only the type of each tone is checked. Unknown event or tone names load as they are and are
    // written back by toJson.
    for (const auto& [event, tone] : tones->items()) {
        if (!tone.is_string()) return memberFailed(error, "tones", "holds a value that is not a string");
        out.tones[event] = tone.get<std::string>();
    }

    for (auto [key, field] : {std::pair<const char*, std::optional<HookBackupRecord> AgentAlertSettings::*>{
                                  "claudeBackup", &AgentAlertSettings::claudeBackup},
                              std::pair<const char*, std::optional<HookBackupRecord> AgentAlertSettings::*>{
                                  "codexBackup", &AgentAlertSettings::codexBackup}}) {
        const nlohmann::json* value = findMember(json, key);
        if (!value || value->is_null()) continue;
        // Takes the nested record's own reason, which goes in brackets into the message for the
        // outer key.
        std::string why;
        std::optional<HookBackupRecord> record = HookBackupRecord::fromJson(*value, &why);
        if (!record) return memberFailed(error, key, "is not a hook record (" + why + ")");
        out.*field = std::move(record);
    }
    return out;
}

AlertTone AgentAlertSettings::defaultTone(AgentEvent event) {
    switch (event) {
    case AgentEvent::stop: return AlertTone::chime;
    case AgentEvent::needsInput: return AlertTone::ping;
    case AgentEvent::notification: return AlertTone::bell;
    }
    // Reached only when event holds none of the enumerators.
    return AlertTone::chime;
}

AlertTone AgentAlertSettings::toneFor(AgentEvent event) const {
    const auto found = tones.find(std::string(toRaw(event)));
    // Two cases fall through to the default: no entry for the event, or a text that names no
    // AlertTone. A "stop" entry with an unknown tone name thus gives chime.
    if (found != tones.end())
        if (const std::optional<AlertTone> tone = fromRaw<AlertTone>(found->second)) return *tone;
    return defaultTone(event);
}

} // namespace tocka
