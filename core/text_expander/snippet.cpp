/*
 * Decides which snippets are usable and converts a snippet to and from JSON. The abbreviation is
 * trimmed for the check, but the text is not.
 */
#include "core/text_expander/snippet.h"

#include "core/foundation/decode_failure.h"
#include "core/foundation/unicode_text.h"
#include "core/foundation/uuid.h"

namespace tocka {
// Returns a view and not a copy, so it must not outlive the snippet or a change to its
// abbreviation.
std::string_view Snippet::trimmedAbbreviation() const { return UnicodeText::trimmed(abbreviation); }

bool Snippet::isUsable() const { return !trimmedAbbreviation().empty() && !text.empty(); }

nlohmann::json Snippet::toJson() const {
    return nlohmann::json{{"id", id}, {"abbreviation", abbreviation}, {"text", text}};
}

std::optional<Snippet> Snippet::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "a snippet is not a JSON object");
    Snippet snippet;
    // Checked in this order, so with several bad members the error names the first.
    for (auto [key, target] : {std::pair<const char*, std::string*>{"id", &snippet.id},
                               {"abbreviation", &snippet.abbreviation},
                               {"text", &snippet.text}}) {
        const auto member = json.find(key);
        if (member == json.end() || !member->is_string())
            return decodeFailed(error, std::string("a snippet's \"") + key + "\" is missing or not a string");
        *target = member->get<std::string>();
    }
    const std::optional<Uuid> uuid = Uuid::parse(snippet.id);
    if (!uuid) return decodeFailed(error, "a snippet's \"id\" is not a UUID");
    // Stores the parsed id's own text, so ids read in different letter case compare equal.
    // Usability is not checked: a snippet with an empty text decodes normally.
    snippet.id = uuid->text();
    return snippet;
}

std::vector<Snippet> SnippetLimits::activeSnippets(const std::vector<Snippet>& snippets) {
    std::vector<Snippet> usable;
    for (const Snippet& snippet : snippets)
        if (snippet.isUsable()) usable.push_back(snippet);
    return usable;
}

} // namespace tocka
