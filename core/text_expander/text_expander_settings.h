#pragma once
// The text expander's stored settings: whether abbreviations expand while the user types, and
// every snippet in the user's order, usable or not. Stored as one JSON object under
// "tool.text-expander": {"enabled": false, "snippets": [{"id", "abbreviation", "text"}, ...]}.
//
// The decoder is strict: both members with their types, every snippet a valid Snippet. The
// tool's settings box lays the stored object over the encoded defaults before decoding, so a
// missing member takes its default, while a wrong type anywhere (one bad snippet included) makes
// the whole record fall back to the defaults; the settings box keeps such a record aside.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text_expander/snippet.h"

namespace tocka {

struct TextExpanderSettings {
    bool enabled = false;
    std::vector<Snippet> snippets;

    bool operator==(const TextExpanderSettings&) const = default;

    nlohmann::json toJson() const;
    // Strict: none when a member is missing or of the wrong type, with `error` saying what.
    static std::optional<TextExpanderSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
