#pragma once
// Turns a snippet's text into the text to paste and the caret position inside it.
//
// Placeholders, replaced literally and case-sensitively ("{Date}", "{ date }" and "{name}" stay
// as written): "{date}" and "{time}" by the values given, "{clipboard}" by the clipboard's
// text, and "{cursor}" by nothing, marking where the caret goes: the first "{cursor}" places
// it, further ones are dropped. The text is scanned once from the start and values are
// inserted as they are, never scanned again, so a clipboard (or any value) holding "{cursor}"
// or "{date}" is pasted literally. Texts and values may hold any characters, NUL included.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/foundation/clock.h"

namespace tocka {

struct PlaceholderValues {
    std::string date;      // medium date style without time: "Jan 5, 2026" in US English
    std::string time;      // short time style without date: "3:04 PM" in US English
    std::string clipboard; // the plain text on the clipboard, or empty

    bool operator==(const PlaceholderValues&) const = default;

    // The values at `now` in a locale ("en_US"; empty = the process's default locale) and a time
    // zone (an IANA id; empty = the process's default zone). A locale ICU does not know falls
    // back to its root formats; an unknown zone behaves like UTC.
    static PlaceholderValues at(Date now, std::string_view localeId, std::string_view timeZoneId,
                                std::string clipboard);
    // The date alone and the time alone, as `at` forms them.
    static std::string mediumDate(Date now, std::string_view localeId, std::string_view timeZoneId);
    static std::string shortTime(Date now, std::string_view localeId, std::string_view timeZoneId);
};

struct Expansion {
    std::string text;
    // How many characters (user-perceived) from the end of `text` the caret ends up; 0 = at the end.
    std::size_t caretOffsetFromEnd = 0;

    bool operator==(const Expansion&) const = default;
};

namespace PlaceholderExpander {

inline constexpr std::array<std::string_view, 4> placeholders{"{date}", "{time}", "{clipboard}", "{cursor}"};

bool containsPlaceholder(std::string_view text);

// The text with every placeholder replaced; the caret offset counts the characters of what
// follows the first "{cursor}" (once the further ones are gone).
Expansion expand(std::string_view text, const PlaceholderValues& values);

} // namespace PlaceholderExpander

} // namespace tocka
