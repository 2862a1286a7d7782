#pragma once
// One text-expander snippet: what the user types (the abbreviation) and what replaces it (the
// text, which may hold placeholders). A snippet is usable when its abbreviation has more than
// whitespace and its text is not empty (a text of spaces is usable); unusable snippets stay in
// the list and are shown, but never matched and never exported.
//
// JSON: {"id": "E621E1F8-...", "abbreviation": ..., "text": ...}, all three required.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tocka {

struct Snippet {
    // A UUID in its 36-character text form with upper-case hex digits.
    std::string id;
    // Kept as entered; trimmed wherever it is used.
    std::string abbreviation;
    std::string text;

    bool operator==(const Snippet&) const = default;

    // The abbreviation without whitespace and line breaks at either end.
    std::string_view trimmedAbbreviation() const;
    bool isUsable() const;

    nlohmann::json toJson() const;
    // Strict: an object with the three members as strings, "id" a UUID text (either case, kept
    // in upper case); other members are ignored. On failure `error` says what.
    static std::optional<Snippet> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

namespace SnippetLimits {
// The usable snippets of the list, in list order. There is no limit on the number of snippets
// or on the length of an abbreviation or a text.
std::vector<Snippet> activeSnippets(const std::vector<Snippet>& snippets);
} // namespace SnippetLimits

} // namespace tocka
