#pragma once
// The text formats the maintenance tools share: byte counts in decimal units, fractions as whole
// percentages, a battery temperature and whole days between two dates. No locale, no state.

#include <cstdint>
#include <string>

#include "core/foundation/clock.h"

namespace tocka::HealthFormat {

// "1 byte", "512 bytes", "9.9 KB", "10 KB", "1.0 MB", ... up to "PB"; negative counts with "-".
std::string bytes(std::int64_t count);
// "12%"; not finite: "–"; clamped to 0...100.
std::string percent(double fraction);
// "31.0 °C".
std::string celsius(double degrees);
// Whole days of 86,400 s from `from` to `to`, truncated; 0 when `to` is earlier.
std::int64_t daysBetween(Date from, Date to);

} // namespace tocka::HealthFormat
