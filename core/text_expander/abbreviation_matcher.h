#pragma once
// Watches the last typed characters for a snippet's abbreviation. A character is a
// user-perceived character (an extended grapheme cluster); two characters are equal when they
// are canonically equivalent ("é" precomposed or "e" with a combining accent); comparisons are
// case-sensitive.
//
// The matcher holds the usable snippets ordered by abbreviation length, longest first (equal
// lengths in list order), and a buffer of the last typed characters, at most maxLength() + 1 of
// them: one more than the longest abbreviation, so the character in front of it can be checked.
//
// Word rule: an abbreviation starting with a word character (a letter, a number or "_") only
// matches at the start of the buffer or after a character that is none of those, so "addr"
// does not fire inside "baddr"; one starting with anything else (";addr", "/sig") fires
// wherever it is typed. A match is looked for after every character, so of ";a" and ";ab" the
// shorter fires first and the longer never does.
//
// Plain value, not thread-safe: the text expander keeps its one matcher behind a lock.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_expander/snippet.h"

namespace tocka {

class AbbreviationMatcher {
public:
    // From the usable snippets of the list; empty buffer.
    explicit AbbreviationMatcher(const std::vector<Snippet>& snippets = {});

    // One key event's characters. Newlines and control characters (categories Cc and Cf) empty
    // the buffer; every other character is appended and a match looked for. On a match the
    // buffer is emptied and the snippet (as stored) returned at once; the characters after it
    // are not looked at. With no usable snippet nothing happens at all.
    std::optional<Snippet> feed(std::string_view typed);
    // Forgets the newest buffered character, if any (the user pressed backspace).
    void deleteBackward();
    // Empties the buffer; the snippets stay.
    void reset();

    // The usable snippets in matching order.
    const std::vector<Snippet>& snippets() const { return snippets_; }
    // The buffered characters, oldest first, in canonical composition.
    const std::deque<std::string>& buffer() const { return buffer_; }
    // The length of the longest trimmed abbreviation in characters; 0 without snippets.
    std::size_t maxLength() const { return maxLength_; }

private:
    // The snippet whose abbreviation ends the buffer, by the rules above, or null.
    const Snippet* match() const;

    std::vector<Snippet> snippets_;
    // The trimmed abbreviation of each snippet as characters, in canonical composition.
    std::vector<std::vector<std::string>> abbreviations_;
    std::deque<std::string> buffer_;
    std::size_t maxLength_ = 0;
};

} // namespace tocka
