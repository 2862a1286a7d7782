/*
 * Drives the matcher that watches typed characters and reports when a snippet's abbreviation is
 * complete. Key events go in one at a time through feed, which appends to a short buffer and
 * returns the snippet on a match. That buffer is the state shared between calls: a match, a reset
 * or a control character empties it, and backspace removes its last character. A table covers the
 * matching rules, and separate tests cover snippet order, buffer limits, corrections and the
 * returned value.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/uuid.h"
#include "core/text_expander/abbreviation_matcher.h"

namespace tocka {
namespace {

// The default text is not empty because a snippet without text is unusable and would be dropped by
// the matcher.
Snippet snippet(std::string abbreviation, std::string text = "expanded") {
    return {Uuid::random().text(), std::move(abbreviation), std::move(text)};
}

// Feeds one key event per element; returns the index of the event that matched and the
// matched snippet's text, or none.
struct Hit {
    // Zero-based index into the events, so "x addr" typed key by key matches at 5.
    std::size_t event;
    std::string text;
    bool operator==(const Hit&) const = default;
};
// Takes the matcher by reference and stops at the first match, leaving later events unfed.
std::optional<Hit> typeEvents(AbbreviationMatcher& matcher, const std::vector<std::string>& events) {
    for (std::size_t i = 0; i < events.size(); ++i)
        if (std::optional<Snippet> hit = matcher.feed(events[i])) return Hit{i, hit->text};
    return std::nullopt;
}

// Splits by byte, so it suits ASCII only. A multi-byte character would fall apart into invalid
// UTF-8, which is why the accented and emoji cases list their events by hand.
std::vector<std::string> each(std::string_view typed) {
    std::vector<std::string> events;
    for (char c : typed) events.emplace_back(1, c);
    return events;
}

TEST(AbbreviationMatcher, MatchesByTheRules) {
    // An abbreviation that starts with a letter must not follow a letter, digit or underscore; one
    // that starts with punctuation or an emoji fires inside words too. Matching runs after each
    // character, so "ad" wins over "addr" at the second key, before the longer one can complete.
    // Length decides only when several complete together: typing "x;a" finishes both ";a" and
    // "x;a", and the longer is returned. Composed and decomposed accents compare equal.
    const struct {
        const char* what;
        std::vector<Snippet> snippets;
        std::vector<std::string> events;
        std::optional<Hit> hit;
    } cases[] = {
        {"after a space", {snippet("addr", "A")}, each("x addr"), Hit{5, "A"}},
        {"at the start", {snippet("addr", "A")}, each("addr"), Hit{3, "A"}},
        {"after punctuation", {snippet("addr", "A")}, each("(addr"), Hit{4, "A"}},
        {"not after a letter", {snippet("addr", "A")}, each("xaddr"), std::nullopt},
        {"not after _", {snippet("addr", "A")}, each("_addr"), std::nullopt},
        {"not after a digit", {snippet("addr", "A")}, each("1addr"), std::nullopt},
        {"not after an accented letter", {snippet("addr", "A")}, {"\u00e9", "a", "d", "d", "r"}, std::nullopt},
        {"not after a non-Latin letter", {snippet("addr", "A")}, {"\u0436", "a", "d", "d", "r"}, std::nullopt},
        {"punctuation first fires inside words", {snippet(";sig", "S")}, each("foo;sig"), Hit{6, "S"}},
        {"the first of equal abbreviations", {snippet(";a", "first"), snippet(";a", "second")}, each(";a"), Hit{1, "first"}},
        {"a shorter prefix fires first", {snippet("addr", "long"), snippet("ad", "short")}, each("addr"), Hit{1, "short"}},
        {"the longest among those complete", {snippet(";a", "short"), snippet("x;a", "long")}, each("x;a"), Hit{2, "long"}},
        {"an abbreviation stored with spaces", {snippet("  addr \t", "A")}, each("addr"), Hit{3, "A"}},
        {"case-sensitive", {snippet("Addr", "A")}, each("addr"), std::nullopt},
        {"a tab in between", {snippet("addr", "A")}, each("ad\tdr"), std::nullopt},
        {"a return in between", {snippet(";ab", "A")}, each(";a\rb"), std::nullopt},
        {"a format character in between", {snippet(";ab", "A")}, {";", "a", "\u200B", "b"}, std::nullopt},
        {"a line separator empties", {snippet(";ab", "A")}, {";", "a", "\u2028", "b"}, std::nullopt},
        {"a control character empties", {snippet(";ab", "A")}, {";", "a", std::string(1, '\x01'), "b"}, std::nullopt},
        {"a word rule after a newline", {snippet("addr", "A")}, each("x\naddr"), Hit{5, "A"}},
        {"several characters in one event", {snippet("addr", "A")}, {"ad", "dr!"}, Hit{1, "A"}},
        {"canonically equivalent", {snippet(";caf\u00e9", "C")}, {";", "c", "a", "f", "e\u0301"}, Hit{4, "C"}},
        {"decomposed abbreviation, precomposed typing", {snippet(";cafe\u0301", "C")}, {";caf\u00e9"}, Hit{0, "C"}},
        {"an emoji is one character", {snippet(";\U0001F44D\U0001F3FD", "T")}, {";", "\U0001F44D\U0001F3FD"}, Hit{1, "T"}},
        {"an emoji abbreviation after letters", {snippet("\U0001F600x", "E")}, {"a", "\U0001F600", "x"}, Hit{2, "E"}},
        {"no usable snippet", {snippet("   "), snippet("addr", "")}, each("addr"), std::nullopt},
    };
    for (const auto& c : cases) {
        // A new matcher for each case, so no typed characters carry over.
        AbbreviationMatcher matcher(c.snippets);
        EXPECT_EQ(typeEvents(matcher, c.events), c.hit) << c.what;
    }
}

TEST(AbbreviationMatcher, OrderAndBuffer) {
    const std::vector<Snippet> list{snippet("ab"), snippet("  "), snippet(";abcd"), snippet("x"), snippet("yz")};
    AbbreviationMatcher matcher(list);
    // Five characters from ";abcd"; the blank abbreviation is dropped and doesn't count.
    EXPECT_EQ(matcher.maxLength(), 5u);
    std::vector<std::string> order;
    for (const Snippet& s : matcher.snippets()) order.push_back(s.abbreviation);
    // Longest first, and equal lengths keep their given order, so "ab" stays ahead of "yz". Trying
    // them in this order makes the longest complete abbreviation win.
    EXPECT_EQ(order, (std::vector<std::string>{";abcd", "ab", "yz", "x"}));

    // Never more than the longest abbreviation plus one.
    for (char c : std::string("qwertyuiopqwertyuiop")) {
        EXPECT_FALSE(matcher.feed(std::string(1, c)));
        EXPECT_LE(matcher.buffer().size(), 6u);
    }
    // The extra place beyond the five keeps the character in front of the longest abbreviation,
    // which the word rule has to inspect. Reaching exactly 6 shows that the limit isn't set too
    // low.
    EXPECT_EQ(matcher.buffer().size(), 6u);
    matcher.reset();
    EXPECT_TRUE(matcher.buffer().empty());
    // reset clears only the typed characters; the four usable snippets stay loaded.
    EXPECT_EQ(matcher.snippets().size(), 4u);

    // The match empties the buffer and the rest of the event is not looked at.
    ASSERT_TRUE(matcher.feed("  x!?"));
    EXPECT_TRUE(matcher.buffer().empty());
}

TEST(AbbreviationMatcher, WithoutSnippetsNothingIsBuffered) {
    AbbreviationMatcher matcher({snippet(""), snippet("a", "")});
    // One snippet has no abbreviation and the other no text, so neither is kept. The buffer then
    // holds nothing at all, not even the one extra character.
    EXPECT_EQ(matcher.maxLength(), 0u);
    EXPECT_FALSE(matcher.feed("abc"));
    EXPECT_TRUE(matcher.buffer().empty());
}

TEST(AbbreviationMatcher, BackspaceCorrectsATypo) {
    AbbreviationMatcher matcher({snippet(";addr", "A")});
    // After the wrong "x" the buffer holds ";adx"; removing one character leaves ";ad", and "d"
    // and "r" complete the abbreviation.
    for (const char* key : {";", "a", "d", "x"}) EXPECT_FALSE(matcher.feed(key));
    matcher.deleteBackward();
    EXPECT_FALSE(matcher.feed("d"));
    const std::optional<Snippet> hit = matcher.feed("r");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->text, "A");
    matcher.deleteBackward(); // nothing left: no effect
    EXPECT_TRUE(matcher.buffer().empty());
}

TEST(AbbreviationMatcher, ReturnsTheSnippetAsStored) {
    // Matching uses the trimmed ";sig", but the result keeps the stored spaces and id, so a caller
    // can identify the entry in its own list.
    const Snippet stored = snippet("  ;sig ", "Best regards");
    AbbreviationMatcher matcher({stored});
    EXPECT_EQ(matcher.feed(";sig"), stored);
}

} // namespace
} // namespace tocka
