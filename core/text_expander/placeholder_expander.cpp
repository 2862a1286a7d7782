/*
 * Forms date and time texts with ICU and puts them, the clipboard text and the caret mark into a
 * snippet's text. PlaceholderValues::at gathers the values for one moment; expand then works on
 * those strings alone, without reading a clock or the clipboard.
 */
#include "core/text_expander/placeholder_expander.h"

#include <memory>
#include <optional>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/foundation/unicode_text.h"

namespace tocka {
namespace {

// These names depend on the order of the `placeholders` array: reordering it without changing the
// indexes would swap the values inserted.
constexpr std::string_view kDate = PlaceholderExpander::placeholders[0];
constexpr std::string_view kTime = PlaceholderExpander::placeholders[1];
constexpr std::string_view kClipboard = PlaceholderExpander::placeholders[2];
constexpr std::string_view kCursor = PlaceholderExpander::placeholders[3];

// Takes ownership of the format and gives an empty text when ICU could not create one.
std::string formatted(std::unique_ptr<icu::DateFormat> format, Date now, std::string_view timeZoneId) {
    if (!format) return {};
    // The format takes ownership of the new zone, so it is not deleted here. Without an id the
    // format keeps the default zone it was created with.
    if (!timeZoneId.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(
            icu::UnicodeString::fromUTF8(icu::StringPiece(timeZoneId.data(), int32_t(timeZoneId.size())))));
    icu::UnicodeString text;
    // ICU counts time in milliseconds and `now` is in seconds: 1.5 becomes 1500.
    format->format(UDate(now * 1000.0), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

icu::Locale localeFor(std::string_view localeId) {
    if (localeId.empty()) return icu::Locale::getDefault();
    // The copy supplies the terminating NUL that ICU's constructor needs and a string_view does
    // not promise.
    return icu::Locale(std::string(localeId).c_str());
}

} // namespace

std::string PlaceholderValues::mediumDate(Date now, std::string_view localeId, std::string_view timeZoneId) {
    return formatted(std::unique_ptr<icu::DateFormat>(
                         icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, localeFor(localeId))),
                     now, timeZoneId);
}

std::string PlaceholderValues::shortTime(Date now, std::string_view localeId, std::string_view timeZoneId) {
    return formatted(std::unique_ptr<icu::DateFormat>(
                         icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, localeFor(localeId))),
                     now, timeZoneId);
}

PlaceholderValues PlaceholderValues::at(Date now, std::string_view localeId, std::string_view timeZoneId,
                                        std::string clipboard) {
    return {mediumDate(now, localeId, timeZoneId), shortTime(now, localeId, timeZoneId), std::move(clipboard)};
}

// "{cursor}" alone also gives true, although it inserts no text.
bool PlaceholderExpander::containsPlaceholder(std::string_view text) {
    for (std::string_view placeholder : placeholders)
        if (text.find(placeholder) != std::string_view::npos) return true;
    return false;
}

Expansion PlaceholderExpander::expand(std::string_view text, const PlaceholderValues& values) {
    std::string result;
    result.reserve(text.size());
    std::optional<std::size_t> caret; // byte position of the first "{cursor}" in `result`
    std::size_t i = 0;
    // Each round copies the text up to the next "{" and then moves `i` past what it handled. `i`
    // only ever indexes the source text, which is why inserted values are never scanned.
    while (i < text.size()) {
        const std::size_t brace = text.find('{', i);
        if (brace == std::string_view::npos) {
            result.append(text.substr(i));
            break;
        }
        result.append(text.substr(i, brace - i));
        const std::string_view rest = text.substr(brace);
        if (rest.starts_with(kDate)) {
            result += values.date;
            i = brace + kDate.size();
        } else if (rest.starts_with(kTime)) {
            result += values.time;
            i = brace + kTime.size();
        } else if (rest.starts_with(kClipboard)) {
            result += values.clipboard;
            i = brace + kClipboard.size();
        } else if (rest.starts_with(kCursor)) {
            // The position is taken in `result`, not in `text`, because the values inserted before
            // it may be longer or shorter than their placeholders.
            if (!caret) caret = result.size();
            i = brace + kCursor.size();
        } else {
            // Consumes just the brace, so a placeholder right behind it is still found: "{{date}"
            // becomes "{" and the date.
            result += '{';
            i = brace + 1;
        }
    }
    Expansion expansion;
    // Has to run before `result` is moved away below. "Hi {cursor}you" gives "Hi you" with the
    // caret at byte 3, so the offset is the 3 characters of "you"; without a "{cursor}" it stays
    // 0.
    if (caret) expansion.caretOffsetFromEnd = UnicodeText::graphemeCount(std::string_view(result).substr(*caret));
    expansion.text = std::move(result);
    return expansion;
}

} // namespace tocka
