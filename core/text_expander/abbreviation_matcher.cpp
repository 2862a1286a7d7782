/*
 * Finds a typed abbreviation by comparing the end of a short buffer with a sorted list. The
 * constructor and feed() prepare their text in the same way, split into graphemes and then
 * composed, so plain string equality in match() is enough. feed(), deleteBackward() and reset()
 * all change the one buffer, so they must be called in the order the keys were pressed.
 */
#include "core/text_expander/abbreviation_matcher.h"

#include <algorithm>
#include <numeric>

#include <unicode/uchar.h>

#include "core/foundation/unicode_text.h"

namespace tocka {
namespace {

// "e" followed by a combining accent is one grapheme and composes to the single "é", so both
// spellings end up as equal elements.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> result = UnicodeText::graphemes(text);
    for (std::string& character : result) character = UnicodeText::canonicalComposition(character);
    return result;
}

bool isNewline(char32_t c) {
    switch (c) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

bool isControl(char32_t c) {
    const int8_t category = u_charType(UChar32(c));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

// A letter (Alphabetic), a number (any numeric type) or "_", judged by the first scalar.
bool isWordCharacter(std::string_view character) {
    const char32_t c = UnicodeText::firstScalar(character);
    return c == U'_' || u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace

AbbreviationMatcher::AbbreviationMatcher(const std::vector<Snippet>& snippets) {
    const std::vector<Snippet> usable = SnippetLimits::activeSnippets(snippets);
    std::vector<std::vector<std::string>> abbreviations;
    abbreviations.reserve(usable.size());
    for (const Snippet& snippet : usable) abbreviations.push_back(characters(snippet.trimmedAbbreviation()));

    // Sorts indexes instead of the snippets, so that snippets_ and abbreviations_ are filled in
    // step and share positions. Abbreviation lengths 2, 4, 4 give the order 1, 2, 0; the stable
    // sort keeps 1 before 2.
    std::vector<std::size_t> order(usable.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return abbreviations[a].size() > abbreviations[b].size();
    });
    for (std::size_t index : order) {
        snippets_.push_back(usable[index]);
        abbreviations_.push_back(std::move(abbreviations[index]));
    }
    // The front is the longest because of the sort.
    maxLength_ = abbreviations_.empty() ? 0 : abbreviations_.front().size();
}

std::optional<Snippet> AbbreviationMatcher::feed(std::string_view typed) {
    if (maxLength_ < 1) return std::nullopt;
    for (std::string& character : UnicodeText::graphemes(typed)) {
        // Only the first scalar is tested, so a zero-width joiner (category Cf) inside an emoji
        // sequence does not empty the buffer, while one standing alone does.
        const char32_t first = UnicodeText::firstScalar(character);
        if (isNewline(first) || isControl(first)) {
            buffer_.clear();
            continue;
        }
        buffer_.push_back(UnicodeText::canonicalComposition(character));
        while (buffer_.size() > maxLength_ + 1) buffer_.pop_front();
        if (const Snippet* matched = match()) {
            // Copied because `matched` points into snippets_. Clearing the buffer then keeps the
            // characters just used from counting towards another match.
            Snippet result = *matched;
            buffer_.clear();
            return result;
        }
    }
    return std::nullopt;
}

void AbbreviationMatcher::deleteBackward() {
    if (!buffer_.empty()) buffer_.pop_back();
}

void AbbreviationMatcher::reset() { buffer_.clear(); }

// Returns the first hit, which is the longest: with "/sig" and "sig" both stored, typing "/sig"
// reaches "/sig" first. The pointer stays valid only as long as snippets_ is unchanged.
const Snippet* AbbreviationMatcher::match() const {
    for (std::size_t i = 0; i < snippets_.size(); ++i) {
        const std::vector<std::string>& abbreviation = abbreviations_[i];
        const std::size_t n = abbreviation.size();
        if (buffer_.size() < n) continue;
        const std::size_t start = buffer_.size() - n;
        if (!std::equal(abbreviation.begin(), abbreviation.end(), buffer_.begin() + std::ptrdiff_t(start))) continue;
        // For "baddr" and "addr", start is 1 and "b" is a word character, so this entry is skipped
        // and shorter ones are still tried. With start 0 there is nothing in front, which counts
        // as a boundary.
        if (isWordCharacter(abbreviation.front()) && start > 0 && isWordCharacter(buffer_[start - 1])) continue;
        return &snippets_[i];
    }
    return nullptr;
}

} // namespace tocka
