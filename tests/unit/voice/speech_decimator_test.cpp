#include "core/voice/speech_decimator.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace tocka {
namespace {

// A second of a sine at `hz`, amplitude 0.5, at 48 kHz.
std::vector<float> speechDecimatorTone(double hz) {
    std::vector<float> tone(48'000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / 48'000));
    return tone;
}

// The RMS level of the output after the filter has filled, in dB against the input's.
double speechDecimatorGainDb(double hz) {
    const std::vector<float> tone = speechDecimatorTone(hz);
    SpeechDecimator decimator;
    std::vector<float> out;
    decimator.push(tone.data(), tone.size(), out);
    EXPECT_EQ(out.size(), 16'000u);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 100; i < out.size(); ++i, ++n) sum += double(out[i]) * out[i];
    return 20 * std::log10(std::sqrt(sum / double(n)) / (0.5 / std::sqrt(2.0)));
}

TEST(SpeechDecimator, KeepsTheSpeechBandAndTakesOutWhatWouldFoldIntoIt) {
    // Speech passes whole; sound above 8 kHz (which a plain 3:1 mean lets through at -10 to
    // -3 dB, folded down to 16 kHz minus its pitch) is gone.
    for (double hz : {100.0, 1'000.0, 3'000.0, 5'000.0}) EXPECT_NEAR(speechDecimatorGainDb(hz), 0.0, 0.1) << hz;
    for (double hz : {9'000.0, 10'000.0, 12'000.0, 15'000.0, 20'000.0}) EXPECT_LT(speechDecimatorGainDb(hz), -60.0) << hz;
}

TEST(SpeechDecimator, BlocksOfAnySizeGiveTheSameSound) {
    const std::vector<float> tone = speechDecimatorTone(2'345);
    SpeechDecimator whole;
    std::vector<float> expected;
    whole.push(tone.data(), 10'000, expected);
    SpeechDecimator pieces;
    std::vector<float> got;
    std::size_t at = 0;
    for (std::size_t size : {1u, 2u, 0u, 7u, 480u, 94u, 95u, 96u, 1'000u}) {
        pieces.push(tone.data() + at, size, got);
        at += size;
    }
    pieces.push(tone.data() + at, 10'000 - at, got);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], expected[i]) << i;
}

} // namespace
} // namespace tocka
