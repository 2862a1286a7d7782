/*
 * Covers writing snippets to a JSON file, reading them back and merging them into an existing
 * list. Export wraps the list in an envelope, and parse accepts that envelope or a bare list and
 * returns either snippets or a failure. Merge then matches imported entries to existing ones by
 * abbreviation, since ids are not carried through the file. The tests follow that path and finish
 * with the messages shown when an import or export fails.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/uuid.h"
#include "core/text_expander/snippet_file.h"

namespace tocka {
namespace {

using Snippets = std::vector<Snippet>;

Snippet snippet(std::string abbreviation, std::string text) { return {Uuid::random().text(), std::move(abbreviation), std::move(text)}; }

// The (abbreviation, text) pairs of a parse, or a marker for failure.
using Pairs = std::vector<std::pair<std::string, std::string>>;
std::optional<Pairs> parsed(std::string_view bytes) {
    const auto result = SnippetFile::parse(bytes);
    // Failure becomes nullopt so that it stays distinct from a valid file that holds no snippets,
    // which gives an empty list.
    if (std::holds_alternative<SnippetFile::ParseFailure>(result)) return std::nullopt;
    Pairs pairs;
    for (const Snippet& s : std::get<Snippets>(result)) pairs.emplace_back(s.abbreviation, s.text);
    return pairs;
}

TEST(SnippetFile, ExportsTheEnvelope) {
    // Compared byte for byte: keys in alphabetical order, a space on both sides of the colon,
    // slashes escaped, accented letters left as UTF-8, no newline at the end. Ids are left out,
    // and the spaces around an abbreviation are kept.
    EXPECT_EQ(SnippetFile::exportBytes({snippet(" ;sig ", "Best/regards"), snippet(";\u00e9", "l\u00e0")}),
              "{\n"
              "  \"app\" : \"tocka\",\n"
              "  \"kind\" : \"text-expander\",\n"
              "  \"snippets\" : [\n"
              "    {\n"
              "      \"abbreviation\" : \" ;sig \",\n"
              "      \"text\" : \"Best\\/regards\"\n"
              "    },\n"
              "    {\n"
              "      \"abbreviation\" : \";\u00e9\",\n"
              "      \"text\" : \"l\u00e0\"\n"
              "    }\n"
              "  ],\n"
              "  \"version\" : 1\n"
              "}");
    EXPECT_EQ(parsed(SnippetFile::exportBytes({})), Pairs{});
}

TEST(SnippetFile, RoundTripKeepsEveryCharacter) {
    // The text with a NUL needs its length of 3 spelled out; built from the bare literal it would
    // end after "a".
    const Snippets list{snippet(";nl", "line one\nline two\r\n\ttab"), snippet(";q", "\"quoted\" \\ back/slash"),
                        snippet(";\U0001F44D", "\u3053\u3093\u306B\u3061\u306F \U0001F468\u200D\U0001F469"),
                        snippet(";nul", std::string("a\0b", 3)), snippet(";p", "{cursor}{date}")};
    const auto result = SnippetFile::parse(SnippetFile::exportBytes(list));
    // std::get below throws if the result holds a failure, so the test has to stop here in that
    // case.
    ASSERT_TRUE(std::holds_alternative<Snippets>(result));
    const Snippets& back = std::get<Snippets>(result);
    ASSERT_EQ(back.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(back[i].abbreviation, list[i].abbreviation);
        EXPECT_EQ(back[i].text, list[i].text);
        EXPECT_NE(back[i].id, list[i].id); // fresh ids
    }
    // Imported into the same list, nothing changes.
    EXPECT_EQ(SnippetFile::merge(list, back), list);
}

TEST(SnippetFile, ReadsBothForms) {
    // Any app, kind and whole version number is accepted, and unknown keys are ignored. Items of
    // the right shape but without a usable abbreviation or text are dropped silently, while a text
    // of a single space is kept.
    const struct {
        const char* what;
        std::string bytes;
        Pairs pairs;
    } cases[] = {
        {"any version and kind", R"({"app":"x","kind":"notes","version":7,"snippets":[{"abbreviation":";a","text":"A"}],"more":1})",
         {{";a", "A"}}},
        {"a version written as 1.0", R"({"app":"tocka","kind":"text-expander","version":1.0,"snippets":[]})", {}},
        {"a bare list", R"([{"abbreviation":";a","text":"A","id":"x"},{"abbreviation":";b","text":"B"}])", {{";a", "A"}, {";b", "B"}}},
        {"unusable items dropped", R"([{"abbreviation":";a","text":""},{"abbreviation":"  ","text":"x"},{"abbreviation":";b","text":" "}])",
         {{";b", " "}}},
        {"a byte order mark and spaces", "\xEF\xBB\xBF  [ ]  \n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.bytes), c.pairs) << c.what;
}

TEST(SnippetFile, RefusesEverythingElse) {
    const std::string item = R"({"abbreviation":";a","text":"A"})";
    // Balanced brackets, so it is the content that is refused and not the syntax. A parser that
    // recursed once per level could run out of stack here; the expected outcome is an ordinary
    // failure.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    // Everything else in this envelope is valid, so the depth alone must cause the refusal, even
    // under a key that is otherwise ignored.
    std::string deepInIgnoredKey = R"({"app":"tocka","kind":"k","version":1,"snippets":[],"x":)" + deep + "}";
    std::string huge = "[" + item;
    while (huge.size() <= SnippetFile::kMaxFileBytes) huge += "," + item;
    // The result is well-formed JSON made of valid items, which leaves its size as the only reason
    // to refuse it.
    huge += "]";
    // Reading is all or nothing: one item with a missing or wrongly typed field refuses the whole
    // file, even when the items before it are fine.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "abbreviation=text"},
        {"truncated", "[" + item},
        {"a string", R"("text")"},
        {"an object of another shape", R"({"snippets":[)" + item + "]}"},
        {"an envelope without version", R"({"app":"tocka","kind":"text-expander","snippets":[)" + item + "]}"},
        {"a version that is text", R"({"app":"tocka","kind":"text-expander","version":"1","snippets":[]})"},
        {"a version with a fraction", R"({"app":"tocka","kind":"text-expander","version":1.5,"snippets":[]})"},
        {"an app that is not text", R"({"app":1,"kind":"text-expander","version":1,"snippets":[]})"},
        {"an envelope item without text", R"({"app":"tocka","kind":"k","version":1,"snippets":[{"abbreviation":";a"}]})"},
        {"a list item without text", "[" + item + R"(,{"abbreviation":";b"}])"},
        {"a list item with a number", "[" + item + R"(,{"abbreviation":";b","text":2}])"},
        {"a list of strings", R"([";a","A"])"},
        {"invalid UTF-8", "[{\"abbreviation\":\";a\",\"text\":\"\xC3\x28\"}]"},
        {"a lone surrogate escape", R"([{"abbreviation":";a","text":"\ud800"}])"},
        {"nested 100,000 deep", deep},
        {"nested deep in an ignored key", deepInIgnoredKey},
        {"over 10 MiB", huge},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.bytes), std::nullopt) << c.what;
    // Just under the size limit is fine.
    std::string big = "[" + item;
    while (big.size() + item.size() + 2 < SnippetFile::kMaxFileBytes) big += "," + item;
    // The loop adds an item only if it, its comma and this bracket still fit: item.size() + 1 + 1
    // is the 2 in its condition.
    big += "]";
    ASSERT_LE(big.size(), SnippetFile::kMaxFileBytes);
    EXPECT_TRUE(parsed(big));
}

TEST(SnippetFile, MergeUpdatesByTrimmedAbbreviation) {
    const Snippet sig = snippet("  ;sig ", "old");
    const Snippet blank = snippet(";blank", "");
    const Snippet other = snippet(";other", "kept");
    // Three existing entries meet five imported ones. ";sig" and ";blank" update in place, the two
    // ";a" entries become one, and ";SIG" is new because case matters, so 3 + 2 = 5 remain.
    const Snippets merged = SnippetFile::merge(
        {sig, blank, other},
        {snippet(";sig", "new"), snippet(";blank", "now usable"), snippet(";a", "first"), snippet(";a", "second"),
         snippet(";SIG", "upper")});
    ASSERT_EQ(merged.size(), 5u);
    // Only the text changes; the id and the spaces around the stored abbreviation survive.
    EXPECT_EQ(merged[0], (Snippet{sig.id, "  ;sig ", "new"}));
    EXPECT_EQ(merged[1], (Snippet{blank.id, ";blank", "now usable"}));
    EXPECT_EQ(merged[2], other);
    EXPECT_EQ(merged[3].abbreviation, ";a");
    // When the import repeats an abbreviation, the last text wins and the entry keeps its first
    // position.
    EXPECT_EQ(merged[3].text, "second");
    EXPECT_EQ(merged[4].abbreviation, ";SIG");
}

TEST(SnippetFile, AlertTexts) {
    EXPECT_EQ(SnippetFile::importFailure(),
              (SnippetFile::Alert{"Couldn't import snippets",
                                  "The file isn't a tocka snippets file or a JSON list of {\"abbreviation\", \"text\"} entries."}));
    // The reason arrives as a lower-case fragment; the alert capitalises its first letter and adds
    // the full stop.
    EXPECT_EQ(SnippetFile::exportFailure("cannot create a temporary file (Permission denied)"),
              (SnippetFile::Alert{"Couldn't export snippets", "Cannot create a temporary file (Permission denied)."}));
}

} // namespace
} // namespace tocka
