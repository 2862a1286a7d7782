/*
 * Checks that random identifiers have the right form and do not repeat, and that parsing undoes
 * text() while refusing near misses.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "core/foundation/uuid.h"

namespace tocka {
namespace {

TEST(Uuid, RandomIsVersion4InUpperCaseText) {
    // The fixed 4 is the version; the 8, 9, A or B marks the variant.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = newUuidText();
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, TextRoundTripsAndParsingIsStrict) {
    const Uuid uuid = Uuid::random();
    EXPECT_EQ(Uuid::parse(uuid.text()), uuid);

    // Lower case is accepted, but text() gives upper case back.
    const auto parsed = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(parsed->bytes[0], 0xE6);
    EXPECT_EQ(parsed->bytes[15], 0x5F);

    // One fault each: empty, no dashes, a digit short, a digit too many, a wrong separator, a
    // non-hex digit, and braces. The last three have the right length, so a length check alone
    // would let them through.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "{621E1F8-C36C-495A-93FC-0C247A3E6E5}"}) {
        EXPECT_EQ(Uuid::parse(bad), std::nullopt) << bad;
    }
}

} // namespace
} // namespace tocka
