#pragma once
// Decodes a sound file of any format FFmpeg reads into the engine's buffer format: mono float at
// 48000 Hz. Only the first 4 seconds are kept, counted at the file's own sample rate. Several
// channels are averaged into one (never louder than the loudest channel).

#include <string>

#include "core/sound/mixer.h"

namespace tocka {

struct DecodedSound {
    SoundBuffer buffer;
    std::string error; // empty on success; then the buffer holds at least one frame

    bool ok() const { return error.empty(); }
    bool operator==(const DecodedSound&) const = default;
};

struct FfmpegDecoder {
    static constexpr double kLongestSoundSeconds = 4.0;
    // Inputs beyond these are refused rather than decoded: no real sound file needs them and
    // they would only ask for huge conversion buffers.
    static constexpr int kHighestSampleRate = 384000;
    static constexpr int kMostChannels = 8;
    // Extra room in the converted buffer beyond the exact rate ratio.
    static constexpr int kConverterHeadroomFrames = 1024;

    // Reads only the local file at `path` (no other protocols). Thread-safe; each call uses its
    // own decoder state.
    static DecodedSound decode(const std::string& path);
};

} // namespace tocka
