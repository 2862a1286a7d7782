#pragma once
// Whole-number sums that stop at the ends of the 64-bit range instead of overflowing. Counts
// read from files can be anything a writer put there; a sum of them must never be undefined.

#include <cstdint>
#include <limits>

namespace tocka {

// a + b, clamped to the range of std::int64_t.
constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

} // namespace tocka
