#pragma once
// The one WAV writer: a canonical RIFF/WAVE file with a 44-byte header holding mono 16-bit
// linear PCM, every number little-endian. Standard library only, so the build-time sound
// synthesizer uses it as well as the app.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tocka {

struct PcmWav {
    static constexpr std::size_t headerBytes = 44;

    // The whole file for `samples` at `sampleRate` frames per second. The RIFF size field is
    // 36 + 2n and the data size field 2n for n samples, so n must stay below 2^31 - 18.
    static std::string mono16(std::span<const std::int16_t> samples, std::uint32_t sampleRate);
};

} // namespace tocka
