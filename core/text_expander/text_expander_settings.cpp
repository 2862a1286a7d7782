/*
 * Converts the text expander's record to JSON and back. Each snippet encodes and decodes itself,
 * while the code here handles the members around them. Decoding stops at the first problem, so a
 * caller gets a complete record or none.
 */
#include "core/text_expander/text_expander_settings.h"

#include "core/foundation/decode_failure.h"

namespace tocka {

nlohmann::json TextExpanderSettings::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const Snippet& snippet : snippets) list.push_back(snippet.toJson());
    return nlohmann::json{{"enabled", enabled}, {"snippets", std::move(list)}};
}

std::optional<TextExpanderSettings> TextExpanderSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the record is not a JSON object");
    TextExpanderSettings out;
    const auto enabled = json.find("enabled");
    if (enabled == json.end()) return decodeFailed(error, "member \"enabled\" is missing");
    // The type is tested first because get<bool>() throws on any other JSON type.
    if (!enabled->is_boolean()) return decodeFailed(error, "member \"enabled\" is not a boolean");
    out.enabled = enabled->get<bool>();
    const auto snippets = json.find("snippets");
    if (snippets == json.end()) return decodeFailed(error, "member \"snippets\" is missing");
    if (!snippets->is_array()) return decodeFailed(error, "member \"snippets\" is not an array");
    out.snippets.reserve(snippets->size());
    for (const nlohmann::json& item : *snippets) {
        std::string why;
        std::optional<Snippet> snippet = Snippet::fromJson(item, &why);
        // The snippet's own reason follows the member name, and one bad snippet discards those
        // already decoded.
        if (!snippet) return decodeFailed(error, "member \"snippets\": " + why);
        out.snippets.push_back(std::move(*snippet));
    }
    return out;
}

} // namespace tocka
