/*
 * Checks text functions that work on UTF-8 by the units a reader sees, on UTF-16 lengths and on
 * canonical composition. Invalid bytes run through all the groups: they are kept when trimming or
 * splitting and count as one unit each. Embedded NUL characters are ordinary text and do not end
 * the string.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/unicode_text.h"

namespace tocka {
namespace {

using namespace std::string_literals;

TEST(UnicodeText, Trimmed) {
    // The s suffix keeps embedded NULs: built from a plain literal, " \0 " would stop after its
    // first space.
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"\u00A0\u2028 a b \u3000\u202F", "a b"},
        {"\u200Bx\u200B", "\u200Bx\u200B"}, // a zero-width space is not whitespace
        {"\xFF x \xFF", "\xFF x \xFF"},     // invalid bytes are kept and are no whitespace
        {" \0 "s, "\0"s},
    };
    for (const auto& c : cases) EXPECT_EQ(UnicodeText::trimmed(c.text), c.trimmed);
}

TEST(UnicodeText, Graphemes) {
    using Pieces = std::vector<std::string>;
    // A family joined by zero-width joiners is one piece, and so is a flag made of two regional
    // indicators. CR LF stays together, but a second LF stands alone, and a cut-off byte forms its
    // own piece.
    const struct {
        std::string text;
        Pieces pieces;
    } cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"e\u0301x", {"e\u0301", "x"}},
        {"\r\n\n", {"\r\n", "\n"}},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EA", {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F1E9\U0001F1EA"}},
        {"\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}}, // one Hangul syllable from three jamo
        {"a\xC3", {"a", "\xC3"}},
        {"\0\0"s, {"\0"s, "\0"s}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnicodeText::graphemes(c.text), c.pieces);
        EXPECT_EQ(UnicodeText::graphemeCount(c.text), c.pieces.size());
    }
    // The length is counted in graphemes: 2 keeps four code points here, each e with its accent.
    EXPECT_EQ(UnicodeText::graphemePrefix("e\u0301e\u0301e", 2), "e\u0301e\u0301");
    // Asking for more than there is returns the whole text.
    EXPECT_EQ(UnicodeText::graphemePrefix("ab", 5), "ab");
    EXPECT_EQ(UnicodeText::graphemePrefix("ab", 0), "");
}

TEST(UnicodeText, LengthsAndComposition) {
    EXPECT_EQ(UnicodeText::utf16Length(""), 0u);
    EXPECT_EQ(UnicodeText::utf16Length("a\u00e9\u20AC"), 3u);
    // Beyond U+FFFF a character takes a surrogate pair, hence 2.
    EXPECT_EQ(UnicodeText::utf16Length("\U0001F600"), 2u);
    // Each invalid byte counts as one unit, the size of the U+FFFD that firstScalar reports for
    // it.
    EXPECT_EQ(UnicodeText::utf16Length("\xFF\xFE"), 2u);
    EXPECT_EQ(UnicodeText::firstScalar("\u00e9t\u00e9"), U'\u00e9');
    EXPECT_EQ(UnicodeText::firstScalar("\xFF"), U'\uFFFD');
    EXPECT_EQ(UnicodeText::canonicalComposition("cafe\u0301"), "caf\u00e9");
    EXPECT_EQ(UnicodeText::canonicalComposition("\u212B"), "\u00C5"); // the Angstrom sign
    EXPECT_EQ(UnicodeText::canonicalComposition("\uFB01"), "\uFB01"); // compatibility forms stay
}

} // namespace
} // namespace tocka
