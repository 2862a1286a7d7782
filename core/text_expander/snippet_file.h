#pragma once
// The snippets file: the text expander's snippets saved as JSON and read back, from our own
// file or from a plain JSON list written by hand or by another tool.
//
// Written form (the envelope), pretty-printed with sorted keys and "\/" for every slash:
//   {
//     "app" : "tocka",
//     "kind" : "text-expander",
//     "snippets" : [
//       {
//         "abbreviation" : ";sig",
//         "text" : "Best regards"
//       }
//     ],
//     "version" : 1
//   }
// Snippet ids are not written. Read forms, tried in this order: the envelope (all four keys
// with those types; the values of "app", "kind" and "version" are not examined; other keys
// ignored), then a bare array of {"abbreviation", "text"} objects. Anything else is not a
// snippets file: not JSON, invalid UTF-8, a missing or mistyped key anywhere, nesting deeper
// than kMaxNestingDepth or more than kMaxFileBytes bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/text_expander/snippet.h"

namespace tocka::SnippetFile {

// The largest file read (10 MiB). The caller should not read more than this from disk.
inline constexpr std::size_t kMaxFileBytes = 10 * 1024 * 1024;
// The deepest nesting of arrays and objects read; our own file nests three deep.
inline constexpr int kMaxNestingDepth = 64;

// The proposed name of an exported file.
inline constexpr std::string_view kProposedFileName = "tocka snippets.json";

// The alert texts of a failed import or export.
struct Alert {
    std::string message;
    std::string informativeText;
    bool operator==(const Alert&) const = default;
};
// "Couldn't import snippets", and what the file should have been.
Alert importFailure();
// "Couldn't export snippets", and the reason the write gave ("the path is a symbolic link").
Alert exportFailure(std::string_view reason);

// The file's bytes for these snippets, in this order (the caller passes the usable ones).
std::string exportBytes(const std::vector<Snippet>& snippets);

struct ParseFailure {
    bool operator==(const ParseFailure&) const = default;
};
// The usable snippets of the file, each with a fresh id, in file order (possibly none), or the
// failure. Unusable items (blank abbreviation, empty text) are dropped, not a failure.
std::variant<std::vector<Snippet>, ParseFailure> parse(std::string_view bytes);

// The current list with the imported snippets merged in order: one whose trimmed abbreviation
// equals the trimmed abbreviation of a snippet already there replaces that snippet's text (its
// id and stored abbreviation stay; the first such snippet when there are several); any other
// is appended. So within one import the later text of a repeated abbreviation wins.
std::vector<Snippet> merge(std::vector<Snippet> current, const std::vector<Snippet>& imported);

} // namespace tocka::SnippetFile
