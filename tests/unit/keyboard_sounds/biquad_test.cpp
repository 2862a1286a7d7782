/*
 * Checks the filter sections by what they do to a signal and by their coefficients. The designs
 * are fed sines and the settled output is compared with a gain range, while the limits on
 * frequency and Q are checked by comparing whole filters for equality. The last test steps a
 * hand-made section through an impulse, which fixes the sign of the feedback terms and the way
 * past samples are kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/keyboard_sounds/biquad.h"

namespace tocka {
namespace {

constexpr double kRate = 48000;

// The amplitude a section settles to for a unit sine at `freq`: the largest output over the last
// fifth of two seconds of input.
double steadyGain(Biquad filter, double freq) {
    const int total = static_cast<int>(2 * kRate);
    double peak = 0;
    for (int i = 0; i < total; ++i) {
        const double y = filter.process(std::sin(2 * M_PI * freq * i / kRate));
        if (i >= total * 4 / 5) peak = std::max(peak, std::abs(y));
    }
    return peak;
}

TEST(Biquad, DesignsPassAndStopWhereTheyShould) {
    struct Case {
        const char* name;
        Biquad filter;
        double freq;
        double low;
        double high;
    };
    // The ranges leave room around the ideal curve. For example, a band-pass with Q 2 passes about
    // 1 / sqrt(1 + (2 × 9.9)²) = 0.05 a decade from its centre, under the bound of 0.06.
    const Case cases[] = {
        {"band-pass at its centre is 0 dB", Biquad::bandPass(1000, 2, kRate), 1000, 0.99, 1.01},
        {"narrow band-pass at its centre is 0 dB", Biquad::bandPass(3600, 14, kRate), 3600, 0.99, 1.01},
        {"band-pass a decade below", Biquad::bandPass(1000, 2, kRate), 100, 0, 0.06},
        {"band-pass a decade above", Biquad::bandPass(1000, 2, kRate), 10000, 0, 0.06},
        {"low-pass well below its cut-off", Biquad::lowPass(1000, 0.707, kRate), 100, 0.99, 1.01},
        {"low-pass at its cut-off with q 0.707 is -3 dB", Biquad::lowPass(1000, 0.707, kRate), 1000, 0.69, 0.72},
        {"low-pass a decade above", Biquad::lowPass(1000, 0.707, kRate), 10000, 0, 0.02},
        {"high-pass well above its cut-off", Biquad::highPass(70, 0.707, kRate), 2000, 0.99, 1.01},
        {"high-pass below its cut-off", Biquad::highPass(70, 0.707, kRate), 10, 0, 0.03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double gain = steadyGain(c.filter, c.freq);
        EXPECT_GE(gain, c.low);
        EXPECT_LE(gain, c.high);
    }
}

TEST(Biquad, FrequencyIsLimitedBelowNyquistAndBandPassQHasAFloor) {
    using Design = std::function<Biquad(double, double, double)>;
    const Design designs[] = {Biquad::bandPass, Biquad::lowPass, Biquad::highPass};
    const double limit = 0.49 * kRate; // 23,520 Hz
    for (const auto& design : designs) {
        EXPECT_EQ(design(30000, 0.707, kRate), design(limit, 0.707, kRate));
        EXPECT_EQ(design(47999, 0.707, kRate), design(limit, 0.707, kRate));
        // 23,000 Hz lies below the limit and must still give its own design, which shows that the
        // limit does not set in too early.
        EXPECT_NE(design(23000, 0.707, kRate), design(limit, 0.707, kRate));
        const Biquad fresh = design(1000, 0.707, kRate);
        EXPECT_EQ(fresh.x1, 0);
        EXPECT_EQ(fresh.x2, 0);
        EXPECT_EQ(fresh.y1, 0);
        EXPECT_EQ(fresh.y2, 0);
    }
    EXPECT_EQ(Biquad::bandPass(1000, 0, kRate), Biquad::bandPass(1000, 0.01, kRate));
    EXPECT_EQ(Biquad::bandPass(1000, -3, kRate), Biquad::bandPass(1000, 0.01, kRate));
    EXPECT_NE(Biquad::bandPass(1000, 0.02, kRate), Biquad::bandPass(1000, 0.01, kRate));
    // The band-pass has no b1 and an antisymmetric b2.
    const Biquad bp = Biquad::bandPass(2600, 1.1, kRate);
    EXPECT_EQ(bp.b1, 0);
    EXPECT_EQ(bp.b2, -bp.b0);
}

TEST(Biquad, ProcessRunsDirectFormOne) {
    // Feedback coefficients are subtracted: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2.
    Biquad f{.b0 = 1, .b1 = 2, .b2 = 3, .a1 = 0.5, .a2 = 0.25};
    // Worked by hand: 2 − 0.5·1 = 1.5, then 3 − 0.5·1.5 − 0.25·1 = 2, then −0.5·2 − 0.25·1.5 =
    // −1.375, then 0.6875 − 0.5 = 0.1875.
    const double impulseResponse[] = {1, 1.5, 2.0, -1.375, 0.1875};
    for (std::size_t i = 0; i < std::size(impulseResponse); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(f.process(i == 0 ? 1 : 0), impulseResponse[i]);
    }
    EXPECT_EQ(f.x1, 0);
    EXPECT_EQ(f.y1, 0.1875);
    EXPECT_EQ(f.y2, -1.375);
}

} // namespace
} // namespace tocka
