/*
 * Builds a mono 16-bit WAV file in memory. encode checks the limits, converts the floats and hands
 * them to mono16, which writes the header and then the samples. mono16 narrows the size to 32 bits
 * without a check, so fits has to come first.
 */
#include "core/sound/pcm_wav.h"

#include <cmath>
#include <vector>

namespace tocka {

namespace {

// Low byte first, as WAV requires, whatever the byte order of the machine.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

} // namespace

std::string PcmWav::mono16(std::span<const std::int16_t> samples, std::uint32_t sampleRate) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(headerBytes + dataBytes);
    out += "RIFF";
    // Counts everything after this field: 100 samples are 200 data bytes, giving 236.
    put32(out, 36 + dataBytes);
    out += "WAVE";
    out += "fmt ";
    put32(out, 16);             // size of the format chunk
    put16(out, 1);              // linear PCM
    put16(out, 1);              // one channel
    put32(out, sampleRate);
    put32(out, sampleRate * 2); // bytes per second
    put16(out, 2);              // bytes per frame
    put16(out, 16);             // bits per sample
    out += "data";
    put32(out, dataBytes);
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

// Takes a signed 64-bit rate so that negative and oversized values are refused before encode
// narrows them.
bool PcmWav::fits(std::size_t sampleCount, std::int64_t sampleRate) {
    return sampleCount <= maxSamples && sampleRate >= 1 && sampleRate <= maxSampleRate;
}

std::int16_t PcmWav::fromFloat(float sample) {
    if (std::isnan(sample)) return 0;
    const float clamped = sample > 1.0f ? 1.0f : (sample < -1.0f ? -1.0f : sample);
    // Truncates towards zero: 0.5 gives 16383, and -1 gives -32767, so -32768 never appears.
    return static_cast<std::int16_t>(clamped * 32767.0f);
}

namespace WAVEncoder {

std::optional<std::string> encode(std::span<const float> samples, std::int64_t sampleRate) {
    if (!PcmWav::fits(samples.size(), sampleRate)) return std::nullopt;
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) pcm[i] = PcmWav::fromFloat(samples[i]);
    return PcmWav::mono16(pcm, static_cast<std::uint32_t>(sampleRate));
}

} // namespace WAVEncoder

} // namespace tocka
