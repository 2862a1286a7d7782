/*
 * Turns the panel's settings into a JSON object and back. Encoding writes each member under the
 * name that decoding looks up, so an encoded record decodes to an equal one. Decoding stops at the
 * first bad member, hands its name and the reason to the error helpers and gives none, never a
 * half-filled record.
 */
#include "core/notch/notch_panel_settings.h"

#include <utility>

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json NotchPanelSettings::toJson() const {
    return nlohmann::json{{"enabled", enabled},
                          {"showClipboard", showClipboard},
                          {"showNowPlaying", showNowPlaying},
                          {"showNote", showNote},
                          {"note", note}};
}

std::optional<NotchPanelSettings> NotchPanelSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    NotchPanelSettings out;
    // The first pair spells out its type so that the braced list has one to deduce. Each key
    // travels with the address of its field in `out`, so one loop checks and fills them.
    for (auto [key, field] : {std::pair<const char*, bool*>{"enabled", &out.enabled},
                              {"showClipboard", &out.showClipboard},
                              {"showNowPlaying", &out.showNowPlaying},
                              {"showNote", &out.showNote}}) {
        const nlohmann::json* member = findMember(json, key);
        if (!member) return memberFailed(error, key, "is missing");
        if (!member->is_boolean()) return memberFailed(error, key, "is not a boolean");
        *field = member->get<bool>();
    }
    const nlohmann::json* note = findMember(json, "note");
    if (!note) return memberFailed(error, "note", "is missing");
    if (!note->is_string()) return memberFailed(error, "note", "is not a string");
    out.note = note->get<std::string>();
    return out;
}

} // namespace tocka
