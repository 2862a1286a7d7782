#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <openssl/evp.h>

#include "core/agent/alert_tone.h"
#include "core/sound/pcm_wav.h"

namespace tocka {
namespace {

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

TEST(AlertTone, NamesInOrder) {
    const char* raw[] = {"chime", "ping", "bell", "marimba", "blip", "drop"};
    const char* shown[] = {"Chime", "Ping", "Soft bell", "Marimba", "Blip", "Drop"};
    for (std::size_t i = 0; i < kAllAlertTones.size(); ++i) {
        EXPECT_EQ(toRaw(kAllAlertTones[i]), raw[i]);
        EXPECT_EQ(displayName(kAllAlertTones[i]), shown[i]);
        EXPECT_EQ(fromRaw<AlertTone>(raw[i]), kAllAlertTones[i]);
    }
    EXPECT_EQ(fromRaw<AlertTone>("Chime"), std::nullopt);
}

// The files the agent alerts tool writes, pinned byte for byte: a change to any sample of any
// tone, to the note tables or to the encoding shows here.
TEST(AlertTone, RenderedFilesAtFortyEightKilohertz) {
    struct Case {
        AlertTone tone;
        std::size_t samples;
        const char* sha256;
    };
    const Case cases[] = {
        {AlertTone::chime, 39360, "566815a7270eed07635164214eed7a5ab18f47303fe467c3a0e91d48a6e7b81f"},
        {AlertTone::ping, 22080, "e4bd21c2af3e9760bdac96c751705afb8526e66f2bec949aba8656b82de45130"},
        {AlertTone::bell, 43200, "fbc07f6b47f91485368ae4a380dd5c245bb37ff3bd0f12179abe0ee831abd658"},
        {AlertTone::marimba, 27840, "f123c6686c9125687886fbe12285ff4d652f25277ae7b75c8cecb78eb6a26564"},
        {AlertTone::blip, 9120, "c386416589cdf185524200efd7005ba225d19f8017fa55d73829279bd340d4d4"},
        {AlertTone::drop, 32640, "02a460ea6baad4288cbab122dc39164e70f72ff09863f4f108fe1256b71c882f"},
    };
    for (const auto& c : cases) {
        const std::vector<float> samples = AlertTones::render(c.tone, 48000);
        ASSERT_EQ(samples.size(), c.samples) << toRaw(c.tone);
        EXPECT_EQ(samples[0], 0.0f) << toRaw(c.tone);
        // Audible and below the limit, so written unscaled.
        const float peak = peakOf(samples);
        EXPECT_GT(peak, 0.2f) << toRaw(c.tone);
        EXPECT_LE(peak, AlertTones::peakLimit) << toRaw(c.tone);
        const auto file = WAVEncoder::encode(samples, 48000);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), 44 + 2 * c.samples);
        EXPECT_EQ(sha256Hex(*file), c.sha256) << toRaw(c.tone);
    }
}

TEST(AlertTone, SecondChimeNoteStartsSilentAtItsSample) {
    const auto chime = AlertTones::noteTable(AlertTone::chime);
    ASSERT_EQ(chime.size(), 2u);
    const std::vector<float> both = AlertTones::render(chime, 48000);
    std::vector<float> firstOnly = AlertTones::render(chime.first(1), 48000);
    firstOnly.resize(both.size(), 0.0f);
    // 0.12 s at 48 kHz: the second note adds nothing at 5760 (its attack starts at zero) and
    // something from 5761 on.
    for (std::size_t i = 0; i <= 5760; ++i) ASSERT_EQ(both[i], firstOnly[i]) << i;
    EXPECT_NE(both[5761], firstOnly[5761]);
}

TEST(AlertTone, NoteRunningPastTheEndWritesOnlyInside) {
    // 0.3 + 0.6 is just below 0.9 in double precision: 43199 samples at 48 kHz, while the note
    // starts at sample 14400 and lasts 28800.
    const AlertTones::Note note{0.3, 13, 0.6, 0.5, 0, 0};
    const std::vector<float> samples = AlertTones::render(std::span(&note, 1), 48000);
    ASSERT_EQ(samples.size(), 43199u);
    for (std::size_t i = 0; i <= 14400; ++i) ASSERT_EQ(samples[i], 0.0f) << i;
    EXPECT_NE(samples[43198], 0.0f);
}

TEST(AlertTone, LoudRendersAreLimited) {
    std::vector<float> samples{1.9f, -0.95f, 0.5f, 0.0f};
    AlertTones::limitPeak(samples);
    EXPECT_EQ(samples, (std::vector<float>{0.95f, -0.475f, 0.25f, 0.0f}));
    std::vector<float> quiet{0.95f, -0.3f};
    AlertTones::limitPeak(quiet);
    EXPECT_EQ(quiet, (std::vector<float>{0.95f, -0.3f}));

    const AlertTones::Note loud[] = {{0, 440, 0.1, 3, 0, 0}, {0, 440, 0.1, 3, 0, 0}};
    const std::vector<float> rendered = AlertTones::render(loud, 48000);
    EXPECT_EQ(peakOf(rendered), AlertTones::peakLimit);
}

TEST(AlertTone, BadRatesRenderNothing) {
    for (double rate : {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_TRUE(AlertTones::render(AlertTone::chime, rate).empty()) << rate;
}

} // namespace
} // namespace tocka
