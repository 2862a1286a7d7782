/*
 * Converts the clipboard history settings to a JSON object and back. Writing omits an unset hot
 * key and reading takes a missing one as none, so unset keys survive the round trip. Reading fills
 * a local value and returns it only when every check has passed, so a caller never gets half-read
 * settings.
 */
#include "core/clipboard/clipboard_history_settings.h"

namespace tocka {

nlohmann::json ClipboardHistorySettings::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["enabled"] = enabled;
    if (showHotKey) json["showHotKey"] = showHotKey->toJson();
    if (plainPasteHotKey) json["plainPasteHotKey"] = plainPasteHotKey->toJson();
    return json;
}

std::optional<ClipboardHistorySettings> ClipboardHistorySettings::fromJson(const nlohmann::json& json,
                                                                           std::string* error) {
    if (!json.is_object()) {
        if (error) *error = "the record is not a JSON object";
        return std::nullopt;
    }
    ClipboardHistorySettings out;
    const auto enabled = json.find("enabled");
    if (enabled == json.end() || !enabled->is_boolean()) {
        if (error) *error = enabled == json.end() ? "member \"enabled\" is missing" : "member \"enabled\" is not a boolean";
        return std::nullopt;
    }
    out.enabled = enabled->get<bool>();
    // Pairing each member name with a pointer to its field lets both hot keys share the same
    // checks.
    for (auto [key, field] : {std::pair{"showHotKey", &ClipboardHistorySettings::showHotKey},
                              std::pair{"plainPasteHotKey", &ClipboardHistorySettings::plainPasteHotKey}}) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) continue;
        std::string why;
        std::optional<HotKeySpec> spec = HotKeySpec::fromJson(*it, &why);
        if (!spec) {
            // The reason from HotKeySpec is prefixed with the member name, which tells the two
            // keys apart.
            if (error) *error = "member \"" + std::string(key) + "\": " + why;
            return std::nullopt;
        }
        out.*field = std::move(*spec);
    }
    return out;
}

} // namespace tocka
