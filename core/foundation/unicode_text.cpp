/*
 * Walks UTF-8 by byte offset at two levels: single scalars, decoded forwards or backwards, for
 * trimming and UTF-16 lengths, and whole characters, found by an ICU break iterator and handed to
 * a callback, for splitting, counting and prefixes. Offsets are int32_t as ICU's macros and string
 * pieces take them, hence the size limit on texts. Composition and case mapping pass the whole
 * text to ICU at once.
 */
#include "core/foundation/unicode_text.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tocka::UnicodeText {
namespace {

// Decodes the scalar starting at `i` and moves `i` past it; invalid bytes give U+FFFD.
char32_t next(std::string_view text, int32_t& i) {
    UChar32 c = 0;
    // Moves `i` forward even over an ill-formed sequence, so loops built on this end. The macro
    // reads a byte before checking the length, so `i` must be below the text's size on entry.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(text.size()), c);
    return c < 0 ? U'\uFFFD' : char32_t(c);
}

// Decodes the scalar ending at `end` and moves `end` before it.
char32_t previous(std::string_view text, int32_t& end) {
    UChar32 c = 0;
    // The mirror image: `end` must be above 0 on entry, and it always moves back by at least one
    // byte.
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, end, c);
    return c < 0 ? U'\uFFFD' : char32_t(c);
}

// One character break iterator per thread, made on first use (creating one reads ICU data).
icu::BreakIterator* characterIterator() {
    // An iterator holds its text and position, so threads cannot share one. If creation fails, the
    // null is kept too, and this thread uses the scalar fallback from then on.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// Calls `each(start, end)` with the byte range of every character, in order, until it returns
// false. Without ICU data every scalar counts as a character.
template <typename Each>
void forEachGrapheme(std::string_view text, Each each) {
    if (text.empty()) return;
    // The iterator is shared by the whole thread, so `each` must not start another walk: that
    // would point it at a different text in the middle of this one.
    icu::BreakIterator* iterator = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    // Over a UTF-8 UText the iterator reports boundaries as byte offsets, so they can index `text`
    // without conversion.
    UText* utext = iterator ? utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status) : nullptr;
    if (!iterator || U_FAILURE(status) || !utext) {
        for (int32_t i = 0; i < int32_t(text.size());) {
            const int32_t start = i;
            next(text, i);
            if (!each(std::size_t(start), std::size_t(i))) break;
        }
        return;
    }
    iterator->setText(utext, status);
    if (U_SUCCESS(status)) {
        int32_t start = iterator->first();
        // Each range starts where the last one ended, so none overlap or leave gaps: "e", a
        // combining acute (2 bytes) and "x" give (0, 3) and (3, 4).
        for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
            if (!each(std::size_t(start), std::size_t(end))) break;
    }
    // Leave the iterator on an empty text, so it keeps no reference to the caller's bytes.
    UErrorCode detachStatus = U_ZERO_ERROR;
    UText* empty = utext_openUTF8(nullptr, "", 0, &detachStatus);
    if (U_SUCCESS(detachStatus)) iterator->setText(empty, detachStatus);
    utext_close(empty);
    utext_close(utext);
}

} // namespace

bool isWhitespaceOrNewline(char32_t c) { return u_isUWhiteSpace(UChar32(c)); }

std::string_view trimmed(std::string_view text) {
    int32_t begin = 0;
    // `i` runs one scalar ahead; `begin` follows only once that scalar proves to be whitespace.
    // For " a\t" it stops at 1.
    for (int32_t i = 0; i < int32_t(text.size());) {
        if (!isWhitespaceOrNewline(next(text, i))) break;
        begin = i;
    }
    int32_t end = int32_t(text.size());
    // Stopping at `begin` keeps the two scans from crossing: an all-whitespace text has `begin` at
    // its size already, so the result is empty. For " a\t" `end` goes from 3 to 2.
    for (int32_t i = end; i > begin;) {
        if (!isWhitespaceOrNewline(previous(text, i))) break;
        end = i;
    }
    return text.substr(std::size_t(begin), std::size_t(end - begin));
}

char32_t firstScalar(std::string_view text) {
    if (text.empty()) return 0;
    int32_t i = 0;
    return next(text, i);
}

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> result;
    forEachGrapheme(text, [&](std::size_t start, std::size_t end) {
        result.emplace_back(text.substr(start, end - start));
        return true;
    });
    return result;
}

std::size_t graphemeCount(std::string_view text) {
    std::size_t count = 0;
    forEachGrapheme(text, [&](std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string_view graphemePrefix(std::string_view text, std::size_t count) {
    // Needed because the callback below would still take one character for a count of 0: it tests
    // 1 < 0 and stops after the first.
    if (count == 0) return text.substr(0, 0);
    std::size_t seen = 0;
    // Stays at the full size when the text runs out before `count` characters. For "abc" and 2,
    // the second call sets it to 2 and ends the walk.
    std::size_t length = text.size();
    forEachGrapheme(text, [&](std::size_t, std::size_t end) {
        if (++seen < count) return true;
        length = end;
        return false;
    });
    return text.substr(0, length);
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    // Above U+FFFF a scalar needs a surrogate pair: "a" followed by U+1F600 gives 1 + 2 = 3.
    for (int32_t i = 0; i < int32_t(text.size());) units += next(text, i) > 0xFFFF ? 2 : 1;
    return units;
}

std::string canonicalComposition(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    std::string result;
    icu::StringByteSink<std::string> sink(&result, int32_t(text.size()));
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), int32_t(text.size())), sink, nullptr, status);
    // Returns the input unchanged rather than whatever part had reached `result`.
    if (U_FAILURE(status)) return std::string(text);
    return result;
}

std::string upperCased(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    std::string out;
    // The root locale keeps "i" to "I" even where the user's language is Turkish.
    s.toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string lowerCased(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    std::string out;
    // Mapped as a whole string because lower-casing can depend on neighbours: a capital sigma
    // ending a word becomes "ς", elsewhere "σ".
    s.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

} // namespace tocka::UnicodeText
