#pragma once
// Renders key sounds from a KeyVoice and a seed, and wraps the samples as a WAV file.
//
// A take is identified by its seed: seed 0 is the voice exactly as given, any other seed a copy
// varied by up to ±5 % in pitch and ±12 % in its times, so fast typing does not repeat one
// sound. Rendering is a pure function, bit for bit: the same voice, seed and sample rate always
// give the same samples (the noise is SplitMix64, the arithmetic plain IEEE doubles and floats).
//
// One take, per sample: band-passed noise under an exponential envelope (the click), from the
// bottom-out delay on a second, low-passed noise burst (the bottom-out), a sine gliding from the
// tone's start to its end frequency with a 15 ms time constant, the click driven through the
// body's resonances, all mixed, low-passed for brightness and high-passed at 70 Hz. The buffer
// then fades in over 0.4 ms and out over 6 ms (its first and last samples are exactly 0) and is
// scaled so its peak is 0.9 times the level.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/keyboard_sounds/key_voice.h"

namespace tocka {

namespace KeySynth {

inline constexpr double sampleRate = 48000; // Hz, the rate the takes are rendered and stored at
inline constexpr int takesPerKind = 4;      // takes rendered per kind of key: seeds 0 to 3

// The pitch and time factors of a take: exactly 1 for seed 0; for any other seed
// 1 + 0.05·r and 1 + 0.12·r from the take's first two noise draws.
struct Variation {
    double pitch = 1;
    double time = 1;
};
Variation variation(std::uint64_t seed);

// The mono samples of one take. Their count is max(1, ⌊duration × sampleRate⌋) of the voice as
// given, the same for every seed. Preconditions: duration × sampleRate and
// bottomDelay × sampleRate are finite and within the signed 64-bit range.
std::vector<float> render(const KeyVoice& voice, std::uint64_t seed, double sampleRate);

// The bytes of a mono 16-bit PCM WAV file holding `samples` at the integer part of `sampleRate`.
// A sample s becomes ⌊max(s, −1) × 32767⌋ truncated toward zero when s < 1 and 32767 otherwise
// (never −32768); a NaN sample becomes 0. Preconditions: at most 2,147,483,629 samples and a
// sample rate from 0 to 2,147,483,647.
std::string wav(std::span<const float> samples, double sampleRate);

} // namespace KeySynth

} // namespace tocka
