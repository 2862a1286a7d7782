#pragma once
// Text as the user sees it, over ICU: whitespace trimming, user-perceived characters (extended
// grapheme clusters), UTF-16 lengths and canonical composition. Everything takes and gives
// UTF-8; bytes that are not valid UTF-8 count as U+FFFD where a character is looked at and are
// otherwise passed through untouched. Texts are expected below 2 GiB. Safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tocka::UnicodeText {

// The UTF-8 byte order mark some editors put at the start of a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// True for every character with the Unicode White_Space property: space, tab, the line and
// paragraph breaks (LF, VT, FF, CR, NEL, U+2028, U+2029), no-break and the other typographic
// spaces (U+00A0, U+1680, U+2000...U+200A, U+202F, U+205F, U+3000).
bool isWhitespaceOrNewline(char32_t c);

// The text without whitespace and line breaks at either end (a view into `text`).
std::string_view trimmed(std::string_view text);

// The first Unicode scalar of the text; U+FFFD when it starts with an invalid byte, 0 for the
// empty text.
char32_t firstScalar(std::string_view text);

// The user-perceived characters of the text in order, each as its UTF-8 bytes. Joined they give
// back the text byte for byte.
std::vector<std::string> graphemes(std::string_view text);
std::size_t graphemeCount(std::string_view text);
// The first `count` characters of the text (the whole text when it has no more).
std::string_view graphemePrefix(std::string_view text, std::size_t count);

// The number of UTF-16 code units the text needs (a character outside the Basic Multilingual
// Plane counts two, an invalid byte sequence one).
std::size_t utf16Length(std::string_view text);

// The canonical composition (NFC). Two texts are canonically equivalent exactly when their
// compositions are equal: "é" written precomposed or as "e" and a combining accent.
std::string canonicalComposition(std::string_view text);

// The Unicode default case mappings, independent of the locale, multi-character mappings
// included: "straße" upper-cased is "STRASSE".
std::string upperCased(std::string_view text);
std::string lowerCased(std::string_view text);

} // namespace tocka::UnicodeText
