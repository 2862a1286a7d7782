/*
 * Formats byte counts, fractions, temperatures and day spans through independent functions that
 * share no data, handling negative, out-of-range or non-finite input before rounding where it
 * matters.
 */
#include "core/health/health_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tocka {

std::string HealthFormat::bytes(std::int64_t count) {
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose magnitude no
    // signed value can hold.
    const std::uint64_t magnitude = count < 0 ? std::uint64_t(0) - std::uint64_t(count) : std::uint64_t(count);
    if (magnitude == 1) return std::to_string(count) + " byte";
    if (magnitude <= 999) return std::to_string(count) + " bytes";
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double x = double(magnitude) / 1000.0;
    int unit = 0;
    // Moves up at 999.5 because "%.0f" would print 1000 there: 999,499 bytes give "999 KB",
    // 999,500 give "1.0 MB".
    while (x >= 999.5 && unit < 4) {
        x /= 1000.0;
        ++unit;
    }
    char number[64];
    // From 9.95 on, one decimal would round to "10.0", so whole numbers take over.
    std::snprintf(number, sizeof number, x < 9.95 ? "%.1f" : "%.0f", x);
    return std::string(count < 0 ? "-" : "") + number + " " + units[unit];
}

std::string HealthFormat::percent(double fraction) {
    if (!std::isfinite(fraction)) return "\u2013";
    const double p = fraction >= 0 ? std::min(fraction, 1.0) * 100.0 : 0.0;
    return std::to_string(std::llround(p)) + "%";
}

std::string HealthFormat::celsius(double degrees) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f \u00B0C", degrees);
    return text;
}

std::int64_t HealthFormat::daysBetween(Date from, Date to) {
    const double days = std::trunc((to - from) / 86400.0);
    return days < 0 ? 0 : std::int64_t(days);
}

} // namespace tocka
