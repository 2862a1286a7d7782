/*
 * Checks the bytes of the encoded WAV file: the 44-byte header, the conversion of float samples to
 * 16-bit PCM, and the limits beyond which nothing is encoded. The two readers take little-endian
 * numbers out of the result at fixed header offsets, and samples from byte 44 on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/sound/pcm_wav.h"

namespace tocka {
namespace {

std::uint32_t u32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[offset + std::size_t(i)]);
    return v;
}

// The cast to 16 bits restores the sign: bytes 01 80 form 0x8001, which reads as -32767.
std::int16_t s16At(const std::string& bytes, std::size_t offset) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[offset]) |
                                     static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

TEST(WAVEncoder, EmptyFileIsTheHeader) {
    const auto file = WAVEncoder::encode({}, 48000);
    ASSERT_TRUE(file);
    // The explicit length is needed because the text contains zero bytes. 0x24 is 36, the 44
    // header bytes less the first 8.
    const std::string expected("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xBB\0\0\0\x77\x01\0\x02\0\x10\0data\0\0\0\0", 44);
    EXPECT_EQ(*file, expected);
    EXPECT_EQ(u32At(*file, 24), 48000u);
    EXPECT_EQ(u32At(*file, 28), 96000u);
}

TEST(WAVEncoder, SampleConversion) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float sample;
        std::int16_t pcm;
    };
    // Samples are clamped to -1..1, scaled by 32767 and cut toward zero: 0.5 gives 16383.5 and so
    // 16383. NaN becomes 0.
    const Case cases[] = {
        {1.0f, 32767},  {-1.0f, -32767}, {1.5f, 32767},        {-2.0f, -32767},         {0.5f, 16383},
        {-0.5f, -16383}, {0.0f, 0},      {-0.0f, 0},           {std::nanf(""), 0},      {inf, 32767},
        {-inf, -32767}, {1e-6f, 0},      {0.999999f, 32766},
    };
    std::vector<float> samples;
    for (const auto& c : cases) samples.push_back(c.sample);
    const auto file = WAVEncoder::encode(samples, 44100);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), 44 + 2 * samples.size());
    EXPECT_EQ(u32At(*file, 4), 36 + 2 * samples.size());
    EXPECT_EQ(u32At(*file, 40), 2 * samples.size());
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(s16At(*file, 44 + 2 * i), cases[i].pcm) << cases[i].sample;
}

TEST(WAVEncoder, LimitsGiveNoBytesRatherThanAWrappedHeader) {
    EXPECT_TRUE(PcmWav::fits(PcmWav::maxSamples, 48000));
    EXPECT_FALSE(PcmWav::fits(PcmWav::maxSamples + 1, 48000));
    // The largest count keeps the RIFF size field below 2^32.
    EXPECT_LT(36 + 2 * std::uint64_t(PcmWav::maxSamples), std::uint64_t(1) << 32);
    // The limit is 2147483629 samples, whose size field is 4294967294; one more sample reaches
    // 2^32.
    EXPECT_GE(36 + 2 * std::uint64_t(PcmWav::maxSamples + 1), std::uint64_t(1) << 32);
    EXPECT_TRUE(PcmWav::fits(0, 1));
    EXPECT_TRUE(PcmWav::fits(0, 2147483647));
    EXPECT_FALSE(PcmWav::fits(0, 2147483648));
    EXPECT_FALSE(PcmWav::fits(0, 0));
    EXPECT_FALSE(PcmWav::fits(0, -48000));
    const std::vector<float> one{0.25f};
    EXPECT_EQ(WAVEncoder::encode(one, 0), std::nullopt);
    EXPECT_EQ(WAVEncoder::encode(one, 4294967296), std::nullopt);
    // The byte rate is twice the sample rate, so this is the last rate whose byte rate fits 32
    // bits.
    const auto highest = WAVEncoder::encode(one, 2147483647);
    ASSERT_TRUE(highest);
    EXPECT_EQ(u32At(*highest, 28), 4294967294u);
}

} // namespace
} // namespace tocka
