#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include <openssl/evp.h>

#include "core/focus/ambient_synth.h"

namespace tocka {
namespace {

std::string sha256OfSamples(const std::vector<float>& samples) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(samples.data(), samples.size() * sizeof(float), digest, &length, EVP_sha256(), nullptr), 1);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::vector<float> twentySeconds(AmbientKind kind, std::uint64_t seed) {
    AmbientSynth synth(kind, seed, 48000);
    std::vector<float> out(48000 * 20);
    for (float& s : out) s = synth.nextSample();
    return out;
}

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

TEST(AmbientRandom, XorshiftStarValues) {
    EXPECT_EQ(AmbientRandom(0).state, 0x9E3779B97F4A7C15ULL);
    AmbientRandom one(1);
    EXPECT_EQ(one.next(), 0x47E4CE4B896CDD1DULL);
    EXPECT_EQ(one.state, 0x2000001ULL);
    EXPECT_EQ(one.next(), 0xABCFA6A8E079651DULL);
    AmbientRandom unit(1);
    EXPECT_EQ(unit.nextUnit(), float(0x47E4CE) * 0x1.0p-24f);
    EXPECT_NEAR(AmbientRandom(1).nextUnit(), 0.280835, 1e-6);
    // A synth whose seed plus its index wraps to 0 gets the zero-seed state: cafe is index 2.
    EXPECT_EQ(AmbientSynth(AmbientKind::cafe, std::uint64_t(0) - 2 * 7919, 48000).randomState(), 0x9E3779B97F4A7C15ULL);
    EXPECT_EQ(AmbientSynth(AmbientKind::cafe, 0, 48000).randomState(), 2u * 7919u);
    EXPECT_EQ(AmbientSynth(AmbientKind::brown, 0, 48000).randomState(), 0x9E3779B97F4A7C15ULL);
}

// The recipes are pinned bit for bit (seed 1, 48 kHz): the RMS bands of the recipe, and the
// exact sample streams by digest.
TEST(AmbientSynth, EachKindIsPinnedAndBalanced) {
    struct Case {
        AmbientKind kind;
        double rmsLow, rmsHigh;
        const char* sha256;
    };
    const std::vector<Case> cases{
        {AmbientKind::brown, 0.13, 0.17, "4186016604d1fe87d80dbb9cb5b78418c0024215b6a78eb5039899cb70ff3b2a"},
        {AmbientKind::rain, 0.14, 0.18, "117c964449491b63df6793c0868decfebc4856ee98502ddb0814f054ac3f7563"},
        {AmbientKind::cafe, 0.17, 0.22, "7d14efa8235e071e1472f0638f2dfc2c588109b68b9a1cd13c3ab532d626bf5d"},
        {AmbientKind::waves, 0.13, 0.17, "963273c6d4f501f63aa94eb633ac86db0123bd20ccac94aa55db5956c5327b3e"},
        {AmbientKind::fan, 0.12, 0.16, "39f023c57ae4054633716c559ebbbb92da17c2454ae97a5e96ac8d398d0edf11"},
    };
    for (const Case& c : cases) {
        const std::vector<float> samples = twentySeconds(c.kind, 1);
        const double level = rms(samples);
        EXPECT_GE(level, c.rmsLow) << toRaw(c.kind);
        EXPECT_LE(level, c.rmsHigh) << toRaw(c.kind);
        for (float s : samples) ASSERT_TRUE(s >= -1.0f && s <= 1.0f) << toRaw(c.kind);
        EXPECT_EQ(sha256OfSamples(samples), c.sha256) << toRaw(c.kind) << " rms " << level;
        // The same seed gives the same stream; another kind from the same seed differs.
        EXPECT_EQ(twentySeconds(c.kind, 1), samples);
    }
    AmbientSynth brown(AmbientKind::brown, 7, 48000), fan(AmbientKind::fan, 7, 48000);
    EXPECT_NE(brown.nextSample(), fan.nextSample());
}

TEST(AmbientSynth, WavesSwellFirstForNineSecondsThenSevenToTwelve) {
    AmbientSynth waves(AmbientKind::waves, 3, 1000);
    std::set<double> starts;
    for (int i = 0; i < 60'000; ++i) {
        waves.nextSample();
        starts.insert(waves.swellStart());
        if (starts.size() == 2 && i < 9100) EXPECT_NEAR(waves.swellStart(), 9.0, 0.002);
        EXPECT_GE(waves.swellPeriod(), 7.0);
        EXPECT_LE(waves.swellPeriod(), 12.0);
    }
    EXPECT_GE(starts.size(), 5u);
}

TEST(AmbientSynth, RainHoldsAtMostTwelveDrops) {
    AmbientSynth rain(AmbientKind::rain, 5, 2000); // 3 % of samples start a drop at this rate
    std::size_t most = 0;
    for (int i = 0; i < 200'000; ++i) {
        rain.nextSample();
        most = std::max(most, rain.dropCount());
    }
    EXPECT_EQ(most, 12u);
}

// The fan's tones read the clock within their common half second: after three hours the
// neighbouring samples still have tones of their own, and the first half second is unchanged.
TEST(AmbientSynth, FanTonesKeepTheirPhaseAfterHours) {
    const double period = 1.0 / 48000;
    for (double start : {25 * 60.0, 3 * 3600.0}) {
        std::set<float> hums;
        for (int k = 0; k < 48; ++k) hums.insert(AmbientSynth::fanTones(start + k * period).hum);
        EXPECT_GE(hums.size(), 40u) << start;
    }
    for (double t : {0.0, 0.1, 0.25, 0.4999}) {
        const float tau = float(t);
        EXPECT_EQ(AmbientSynth::fanTones(t).hum, std::sin(628.3185f * tau) * 0.025f + std::sin(1256.637f * tau) * 0.012f);
        EXPECT_EQ(AmbientSynth::fanTones(t).flutter, 1.0f + std::sin(113.09733f * tau) * 0.08f);
    }
}

TEST(ChimeSynth, TwoStrikesScaledToThePeak) {
    const std::vector<float> chime = ChimeSynth::render(48000, 2.4, 0.7f);
    ASSERT_EQ(chime.size(), 115'200u);
    float peak = 0;
    for (float s : chime) peak = std::max(peak, std::fabs(s));
    EXPECT_FLOAT_EQ(peak, 0.7f);
    EXPECT_EQ(chime.front(), 0.0f);
    EXPECT_NE(chime.back(), 0.0f);
    EXPECT_EQ(sha256OfSamples(chime), "4daf54f8114fe1da4b3e06efe59219ffc0ac61c1a6d8aaf19b8e543fead6f798");

    EXPECT_TRUE(ChimeSynth::render(48000, 0.00001, 0.7f).empty());
    // Only the first strike fits; the second starts at the end.
    EXPECT_EQ(ChimeSynth::render(100, 0.32, 1.0f).size(), 32u);
}

} // namespace
} // namespace tocka
