/*
 * Turns doubles into the label texts of the settings sliders and computes the values a stepped
 * slider lands on. The text functions turn away values that are not finite before any formatting.
 * Stepping goes through decimal text and back to a double, which sheds binary rounding error.
 */
#include "core/settings/value_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tocka::ValueTexts {

namespace {

constexpr const char* kNotANumber = "–";

// Whole number text of an already whole double, any magnitude, no "-0".
std::string wholeText(double whole) {
    if (whole == 0) whole = 0; // -0 prints as 0
    // The largest double has 309 digits before the point, so they fit with sign and terminator.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    return buffer;
}

} // namespace

std::string roundedText(double value) {
    if (!std::isfinite(value)) return kNotANumber;
    return wholeText(std::round(value)); // std::round: halves away from zero
}

std::string percentText(double value) {
    // The product is tested as well: 1e307 is finite but 1e307 * 100 is not, and would otherwise
    // print as the dash followed by "%".
    if (!std::isfinite(value) || !std::isfinite(value * 100)) return kNotANumber;
    return roundedText(value * 100) + "%";
}

std::string wholePointsText(double value) {
    if (!std::isfinite(value)) return kNotANumber;
    return wholeText(std::trunc(value)) + " px";
}

std::string fixedText(double value, int decimals, const char* unit) {
    if (!std::isfinite(value)) return kNotANumber;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // -0.04 at one decimal prints "-0.0"; it reads back as zero, so the sign goes.
    if (text.starts_with("-") && std::strtod(buffer, nullptr) == 0) text.erase(0, 1);
    return text + unit;
}

int decimalsOf(double value) {
    if (!std::isfinite(value)) return 0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return 0;
    // For "0.05" the size is 4 and the point is at 1, which leaves 2.
    const int decimals = int(text.size() - point - 1);
    return decimals > 15 ? 15 : decimals;
}

double steppedValue(double lower, double step, long k) {
    const double raw = lower + double(k) * step;
    if (!std::isfinite(raw)) return raw;
    const int decimals = std::max(decimalsOf(lower), decimalsOf(step));
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, raw);
    return std::strtod(buffer, nullptr);
}

} // namespace tocka::ValueTexts
