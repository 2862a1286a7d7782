/*
 * Does the teleprompter's arithmetic: scroll limits and steps, word count and reading time. The
 * functions keep no state, and values that are not finite are replaced or bounded before they can
 * reach an offset or a text.
 */
#include "core/teleprompter/teleprompter_scroll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <unicode/utf8.h>

#include "core/foundation/unicode_text.h"

namespace tocka::TeleprompterScroll {

namespace {

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

} // namespace

double Range::clamp(double value) const {
    if (std::isnan(value)) return lower;
    return std::min(upper, std::max(lower, value));
}

double maxOffset(double contentHeight, double viewportHeight) {
    const double content = finiteOr(contentHeight, 0);
    const double viewport = finiteOr(viewportHeight, 0);
    const double span = content - viewport;
    // Text shorter than the viewport gives 0, as does a difference that overflows.
    return std::isfinite(span) ? std::max(0.0, span) : 0.0;
}

double advance(double offset, double elapsed, double speed, double contentHeight, double viewportHeight) {
    const double top = maxOffset(contentHeight, viewportHeight);
    const double start = std::isnan(offset) ? 0.0 : offset;
    // Negative time or speed counts as 0, so the text never runs backwards; 0.5 seconds at 40
    // points per second move it 20.
    const double step = std::max(0.0, finiteOr(elapsed, 0)) * std::max(0.0, finiteOr(speed, 0));
    double next = start + (std::isfinite(step) ? step : std::numeric_limits<double>::infinity());
    // Only a start of minus infinity plus an infinite step gets here.
    if (std::isnan(next)) next = top;
    return std::min(top, std::max(0.0, next));
}

bool isAtEnd(double offset, double contentHeight, double viewportHeight) {
    if (std::isnan(offset)) return false;
    // Half a point of tolerance: content 1000 in a viewport of 400 ends at 600, and 599.5 already
    // counts.
    return offset >= maxOffset(contentHeight, viewportHeight) - 0.5;
}

double readingSeconds(std::int64_t words, double wordsPerMinute) {
    // The negated comparison also catches NaN.
    if (words <= 0 || !(wordsPerMinute > 0) || !std::isfinite(wordsPerMinute)) return 0;
    return double(words) / wordsPerMinute * 60.0;
}

std::int64_t wordCount(std::string_view script) {
    std::int64_t words = 0;
    bool inWord = false;
    int32_t i = 0;
    // U8_NEXT works with 32-bit indices, so bytes past that limit are not counted.
    const auto length = int32_t(std::min<std::size_t>(script.size(), std::size_t(std::numeric_limits<int32_t>::max())));
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(script.data()), i, length, c);
        // Malformed bytes give a negative c and count as part of a word.
        const bool space = c >= 0 && UnicodeText::isWhitespaceOrNewline(char32_t(c));
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

std::string readingTimeText(double seconds) {
    // Rounding comes before the split, so 59.6 seconds read "1:00 min", not "60 s".
    const std::int64_t whole = wholeNumber(std::round(std::max(0.0, finiteOr(seconds, 0))));
    char text[64];
    if (whole < 60) std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(whole));
    else std::snprintf(text, sizeof text, "%lld:%02lld min", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
    return text;
}

std::int64_t wholeNumber(double value) {
    if (std::isnan(value)) return 0;
    // Converting a double outside the 64-bit range is undefined, so both ends are caught before
    // the cast, which drops the fraction.
    if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace tocka::TeleprompterScroll
