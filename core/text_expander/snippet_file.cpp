/*
 * Writes snippets as a JSON envelope, reads them back from an envelope or a bare list, and merges
 * an import into the current list. Reading runs from cheap checks to costly ones: size, nesting,
 * JSON syntax, then shape. The result of parse() is meant for merge(), which matches by
 * abbreviation because the ids of imported snippets are new.
 */
#include "core/text_expander/snippet_file.h"

#include <cctype>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/foundation/json_numbers.h"
#include "core/foundation/json_writer.h"
#include "core/foundation/uuid.h"

namespace tocka::SnippetFile {
namespace {

using nlohmann::json;

constexpr std::string_view kImportFailureMessage = "Couldn't import snippets";
constexpr std::string_view kImportFailureInfo =
    "The file isn't a tocka snippets file or a JSON list of {\"abbreviation\", \"text\"} entries.";
constexpr std::string_view kExportFailureMessage = "Couldn't export snippets";

// True when no array or object in the text nests deeper than the limit. Looks only at brackets
// outside strings, which is exact for valid JSON; anything else fails to parse anyway. Checked
// before parsing so a hostile file cannot make the parser build a huge tree.
bool nestingWithinLimit(std::string_view text) {
    // Stray closing brackets can take this below 0; such text is not valid JSON, so the parser
    // refuses it later.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string, while in
            // \\" the backslashes pair up and the quote does. A backslash at the very end just
            // ends the loop.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 64th open level passes and the 65th fails at once, without scanning the rest.
            if (++depth > kMaxNestingDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

struct Item {
    std::string abbreviation;
    std::string text;
};

// One bad element refuses the whole list. An empty array is a valid list of no items, which is
// different from nullopt.
std::optional<std::vector<Item>> readItems(const json& list) {
    if (!list.is_array()) return std::nullopt;
    std::vector<Item> items;
    items.reserve(list.size());
    for (const json& element : list) {
        if (!element.is_object()) return std::nullopt;
        const auto abbreviation = element.find("abbreviation");
        const auto text = element.find("text");
        if (abbreviation == element.end() || text == element.end() || !abbreviation->is_string() ||
            !text->is_string())
            return std::nullopt;
        items.push_back({abbreviation->get<std::string>(), text->get<std::string>()});
    }
    return items;
}

// The "version" has to be a whole number, but 2 is read just like 1.
std::optional<std::vector<Item>> readEnvelope(const json& document) {
    if (!document.is_object()) return std::nullopt;
    const auto app = document.find("app");
    const auto kind = document.find("kind");
    const auto version = document.find("version");
    const auto snippets = document.find("snippets");
    if (app == document.end() || kind == document.end() || version == document.end() || snippets == document.end())
        return std::nullopt;
    if (!app->is_string() || !kind->is_string() || !JsonNumbers::wholeNumber(*version)) return std::nullopt;
    return readItems(*snippets);
}

} // namespace

Alert importFailure() { return {std::string(kImportFailureMessage), std::string(kImportFailureInfo)}; }

// "the path is a symbolic link" becomes "The path is a symbolic link."; an empty reason stays
// empty.
Alert exportFailure(std::string_view reason) {
    std::string info(reason);
    if (!info.empty()) {
        // std::toupper is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast.
        info.front() = char(std::toupper(static_cast<unsigned char>(info.front())));
        if (!info.ends_with('.')) info += '.';
    }
    return {std::string(kExportFailureMessage), std::move(info)};
}

// Filters nothing and writes abbreviations as entered, including whitespace around them.
std::string exportBytes(const std::vector<Snippet>& snippets) {
    json list = json::array();
    for (const Snippet& snippet : snippets)
        list.push_back(json{{"abbreviation", snippet.abbreviation}, {"text", snippet.text}});
    const json envelope{{"app", "tocka"}, {"kind", "text-expander"}, {"snippets", std::move(list)}, {"version", 1}};
    JsonWriteOptions options;
    options.prettyPrinted = true;
    options.sortedKeys = true;
    options.escapeSlashes = true;
    // Strings and three levels of nesting: the writer has nothing to refuse.
    return writeJson(envelope, options).value_or(std::string());
}

std::variant<std::vector<Snippet>, ParseFailure> parse(std::string_view bytes) {
    // The size check comes first, so the nesting scan never runs over more than kMaxFileBytes.
    if (bytes.size() > kMaxFileBytes || !nestingWithinLimit(bytes)) return ParseFailure{};
    // The parser refuses invalid UTF-8 inside strings as well as malformed JSON.
    const json document = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    // With exceptions turned off, nlohmann reports a syntax error as a discarded value.
    if (document.is_discarded()) return ParseFailure{};
    std::optional<std::vector<Item>> items = readEnvelope(document);
    // The two forms cannot be confused: the envelope must be an object and the bare list an array,
    // so at most one of the readers accepts the document.
    if (!items) items = readItems(document);
    if (!items) return ParseFailure{};
    std::vector<Snippet> snippets;
    for (Item& item : *items) {
        // The Snippet is built before the test because isUsable() belongs to it; the id made for a
        // dropped item is simply lost.
        Snippet snippet{newUuidText(), std::move(item.abbreviation), std::move(item.text)};
        if (snippet.isUsable()) snippets.push_back(std::move(snippet));
    }
    return snippets;
}

// `current` is a working copy, and snippets appended to it are searched for the next import.
// Importing ";a" with "x" and then ";a" with "y" into an empty list leaves one snippet with the
// text "y".
std::vector<Snippet> merge(std::vector<Snippet> current, const std::vector<Snippet>& imported) {
    for (const Snippet& snippet : imported) {
        // This view points into `imported`, so it stays valid when push_back reallocates
        // `current`. The comparison is byte for byte: ";Sig" and ";sig" remain two snippets.
        const std::string_view abbreviation = snippet.trimmedAbbreviation();
        bool found = false;
        for (Snippet& existing : current)
            if (existing.trimmedAbbreviation() == abbreviation) {
                existing.text = snippet.text;
                found = true;
                break;
            }
        if (!found) current.push_back(snippet);
    }
    return current;
}

} // namespace tocka::SnippetFile
