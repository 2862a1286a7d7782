#pragma once
// SplitMix64: a tiny seeded generator whose sequence is the same on every compiler and machine
// (the standard library's distributions are not). Used wherever a sound is synthesized from a
// seed, so the same seed always gives the same samples.

#include <cstdint>

namespace tocka {

struct SplitMix64 {
    std::uint64_t state = 0;

    constexpr explicit SplitMix64(std::uint64_t seed) : state(seed) {}

    // The next 64 random bits. The state advances by the golden-ratio increment, wrapping.
    constexpr std::uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A value in [0, 1) from the top 53 bits of one draw.
    constexpr double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // A value in [-1, 1): 2u - 1 for one unit draw u.
    constexpr double bipolar() { return 2.0 * unit() - 1.0; }
};

} // namespace tocka
