/*
 * Checks when a snippet counts as usable, how its abbreviation is trimmed, and which JSON values
 * decode into one. The table of the first test feeds both the checks on single snippets and a list
 * that is then filtered, so the order of its rows matters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text_expander/snippet.h"

namespace tocka {
namespace {

constexpr const char* kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

TEST(Snippet, Usability) {
    const struct {
        const char* abbreviation;
        const char* text;
        bool usable;
        const char* trimmed;
    } cases[] = {
        {";sig", "Best", true, ";sig"},
        {"  addr \n", "Main St", true, "addr"},
        {"addr", "   ", true, "addr"},
        {"   ", "text", false, ""},
        {"\u00A0\t", "text", false, ""},
        {"addr", "", false, "addr"},
        {"", "", false, ""},
    };
    std::vector<Snippet> list;
    for (const auto& c : cases) {
        const Snippet snippet{kId, c.abbreviation, c.text};
        EXPECT_EQ(snippet.isUsable(), c.usable) << c.abbreviation << "|" << c.text;
        EXPECT_EQ(snippet.trimmedAbbreviation(), c.trimmed);
        list.push_back(snippet);
    }
    // The three usable rows stand first in the table, so the result must equal list[0] to list[2]
    // in that order. Rows two and three share an id and both trim to "addr", yet both stay:
    // filtering neither merges duplicates nor trims what it returns.
    const std::vector<Snippet> active = SnippetLimits::activeSnippets(list);
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(active[0], list[0]);
    EXPECT_EQ(active[1], list[1]);
    EXPECT_EQ(active[2], list[2]);
}

TEST(Snippet, JsonIsStrict) {
    const Snippet snippet{kId, " ;a ", "line\n{cursor}"};
    EXPECT_EQ(Snippet::fromJson(snippet.toJson()), snippet);
    // A lower-case id must decode equal to the upper-case kId, and the unknown member "x" must not
    // make decoding fail.
    EXPECT_EQ(Snippet::fromJson(nlohmann::json{{"id", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}, {"abbreviation", "a"}, {"text", "b"}, {"x", 1}}),
              (Snippet{kId, "a", "b"}));
    for (const nlohmann::json& bad : {
             nlohmann::json{{"abbreviation", "a"}, {"text", "b"}},
             nlohmann::json{{"id", kId}, {"text", "b"}},
             nlohmann::json{{"id", kId}, {"abbreviation", "a"}},
             nlohmann::json{{"id", "not-a-uuid"}, {"abbreviation", "a"}, {"text", "b"}},
             nlohmann::json{{"id", kId}, {"abbreviation", 1}, {"text", "b"}},
             nlohmann::json::array(),
         }) {
        std::string error;
        EXPECT_FALSE(Snippet::fromJson(bad, &error)) << bad.dump();
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace tocka
