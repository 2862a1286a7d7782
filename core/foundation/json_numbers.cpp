/*
 * Picks the conversion by how the number is stored and gives a value only when it is exact.
 */
#include "core/foundation/json_numbers.h"

#include <cmath>
#include <limits>

namespace tocka::JsonNumbers {

std::optional<std::int64_t> wholeNumber(const nlohmann::json& value) {
    // Must come first: is_number_integer is also true for unsigned values, and 2^63 would then
    // wrap.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // -2^63 is exact as a double; 2^63 is the first value out of range.
        constexpr double kLimit = 9223372036854775808.0;
        // Casting an out-of-range double is undefined, so the range is checked before it.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -kLimit || d >= kLimit) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

} // namespace tocka::JsonNumbers
