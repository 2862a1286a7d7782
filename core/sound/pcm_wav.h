#pragma once
// The one WAV writer: a canonical RIFF/WAVE file with a 44-byte header holding mono 16-bit
// linear PCM, every number little-endian. Standard library only, so the build-time sound
// synthesizer uses it as well as the app.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tocka {

struct PcmWav {
    static constexpr std::size_t headerBytes = 44;

    // The whole file for `samples` at `sampleRate` frames per second. The RIFF size field is
    // 36 + 2n and the data size field 2n for n samples, so n must stay below 2^31 - 18.
    static std::string mono16(std::span<const std::int16_t> samples, std::uint32_t sampleRate);

    // The most samples a file holds: the RIFF size field 36 + 2n must stay below 2^32.
    static constexpr std::size_t maxSamples = 2147483629;
    // Rates run from 1 to this, so the bytes per second (twice the rate) fit their field.
    static constexpr std::int64_t maxSampleRate = 2147483647;
    // Whether a file of that many samples at that rate can be written without a wrapped field.
    static bool fits(std::size_t sampleCount, std::int64_t sampleRate);

    // A float sample as 16-bit PCM: clamped to -1...1, times 32767, truncated toward zero (1 is
    // 32767, -1 is -32767, never -32768; 0.5 is 16383). NaN is 0.
    static std::int16_t fromFloat(float sample);
};

namespace WAVEncoder {

// The whole file for float samples (see PcmWav::fromFloat) at `sampleRate`; none when the
// samples or the rate are past what a WAV file holds (PcmWav::fits).
std::optional<std::string> encode(std::span<const float> samples, std::int64_t sampleRate);

} // namespace WAVEncoder

} // namespace tocka
