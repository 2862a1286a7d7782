/*
 * Edits the pinned shortcuts of an app and converts the settings to and from JSON. Toggling and
 * decoding both keep empty lists out of the map, so an app found there has at least one pin.
 * Decoding fills a local record and gives up at the first bad member, so a caller gets a whole
 * record or none.
 */
#include "core/shortcuts/shortcuts_sheet_settings.h"

#include <algorithm>

#include "core/foundation/decode_failure.h"

namespace tocka {

void ShortcutsSheetSettings::togglePin(const std::string& appId, const std::string& path) {
    if (appId.empty()) return;
    // Creates an empty list for an app not seen before; the push below fills it at once. The
    // reference dies when the app is erased, so that step comes last.
    std::vector<std::string>& list = pins[appId];
    if (const auto it = std::find(list.begin(), list.end(), path); it != list.end()) list.erase(it);
    else list.push_back(path);
    if (list.empty()) pins.erase(appId);
}

bool ShortcutsSheetSettings::isPinned(const std::string& appId, const std::string& path) const {
    const auto it = pins.find(appId);
    return it != pins.end() && std::find(it->second.begin(), it->second.end(), path) != it->second.end();
}

nlohmann::json ShortcutsSheetSettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    // A cleared key is written as null rather than left out; both read back as no hot key.
    json["hotKey"] = hotKey ? hotKey->toJson() : nlohmann::json(nullptr);
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [app, paths] : pins) stored[app] = paths;
    json["pins"] = std::move(stored);
    return json;
}

std::optional<ShortcutsSheetSettings> ShortcutsSheetSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    ShortcutsSheetSettings out;
    std::string why;
    if (const auto it = json.find("hotKey"); it != json.end() && !it->is_null()) {
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(*it, &why);
        if (!spec) return memberFailed(error, "hotKey", "is not a hot key: " + why);
        out.hotKey = std::move(spec);
    }
    const auto pins = json.find("pins");
    if (pins == json.end()) return memberFailed(error, "pins", "is missing");
    if (!pins->is_object()) return memberFailed(error, "pins", "is not an object");
    for (const auto& [app, paths] : pins->items()) {
        if (!paths.is_array()) return memberFailed(error, "pins", "holds an app whose pins are not a list");
        std::vector<std::string> list;
        list.reserve(paths.size());
        for (const nlohmann::json& path : paths) {
            if (!path.is_string()) return memberFailed(error, "pins", "holds a pin that is not a text");
            list.push_back(path.get<std::string>());
        }
        // An empty list in the stored record is accepted but not kept, as togglePin would have
        // removed it.
        if (!list.empty()) out.pins.emplace(app, std::move(list));
    }
    return out;
}

} // namespace tocka
