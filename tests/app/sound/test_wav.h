#pragma once
// Writes small WAV files for the sound tests: 16-bit PCM with any header values, so tests can
// also make files whose header lies about their rate or channel count.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tocka::testing {

struct WavSpec {
    std::uint32_t sampleRate = 48000;
    std::uint16_t channels = 1;
    std::size_t frames = 0;
    // Sample value (-1..1) of a channel at a frame.
    std::function<double(std::size_t frame, int channel)> sample = [](std::size_t, int) { return 0.0; };
};

inline std::int16_t toPcm16(double v) {
    v = std::fmax(-1.0, std::fmin(1.0, v));
    return static_cast<std::int16_t>(std::lround(v * 32767.0));
}

inline void writeWav(const std::string& path, const WavSpec& spec) {
    std::vector<std::int16_t> data;
    data.reserve(spec.frames * spec.channels);
    for (std::size_t f = 0; f < spec.frames; ++f)
        for (int c = 0; c < spec.channels; ++c) data.push_back(toPcm16(spec.sample(f, c)));
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(data.size() * 2);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(spec.channels);
    u32(spec.sampleRate);
    u32(spec.sampleRate * spec.channels * 2);
    u16(static_cast<std::uint16_t>(spec.channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(data.data()), dataBytes);
}

inline std::function<double(std::size_t, int)> sine(double hz, double rate, double amplitude) {
    return [=](std::size_t f, int) { return amplitude * std::sin(2 * M_PI * hz * static_cast<double>(f) / rate); };
}

} // namespace tocka::testing
