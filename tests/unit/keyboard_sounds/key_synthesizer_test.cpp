/*
 * Renders key voices to sample buffers and WAV bytes and checks them against fixed lengths, peaks,
 * hashes and header fields. A voice and a seed go into the renderer, and its float samples are
 * measured directly or encoded and read back through small little-endian helpers. An audible take
 * is scaled to a peak set by the voice's level, so comparing two different voices has to allow for
 * a common factor. Tests of single behaviours start from a known voice and change a few fields,
 * which ties a difference in the output to that change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/foundation/split_mix64.h"
#include "core/keyboard_sounds/key_synthesizer.h"
#include "core/keyboard_sounds/keyboard_profile.h"

namespace tocka {
namespace {

constexpr double kRate = 48000;

float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    return peak;
}

// Each byte is mixed in before the multiplication, which is the order that makes this FNV-1a and
// not FNV-1. Reading the bytes as unsigned keeps values from 0x80 up from being sign-extended into
// the upper bits of the hash.
std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Reads from the highest byte down, so the result does not depend on the byte order of the
// machine. The caller must make sure that four bytes exist at the offset.
std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

// Samples start after the 44-byte header and take two bytes each. The cast back to a signed type
// restores negative values.
std::int16_t pcmAt(const std::string& wav, std::size_t index) {
    return static_cast<std::int16_t>(le16(wav, 44 + 2 * index));
}

// A plain voice for probing single behaviours: a long click, no tone, no body.
KeyVoice probeVoice() {
    return KeyVoice{.duration = 0.02, .clickFreq = 3000, .clickQ = 1, .clickDecay = 0.02, .clickGain = 1,
                    .toneFreq = 500, .toneEnd = 400, .toneDecay = 0.01, .toneGain = 0,
                    .modes = {}, .bodyMix = 0, .bottomDelay = 0.002, .bottomGain = 0,
                    .brightness = 20000, .level = 1};
}

// The first index from which `a` is no longer `b` times one common factor (taken from b's
// largest sample before `limit`); samples.size() when they stay proportional throughout.
std::size_t firstUnproportional(const std::vector<float>& a, const std::vector<float>& b, std::size_t limit) {
    // Sample 0 is silent in a rendered take, so it cannot serve as the divisor.
    std::size_t ref = 1;
    for (std::size_t i = 1; i < limit; ++i)
        if (std::abs(b[i]) > std::abs(b[ref])) ref = i;
    const double k = static_cast<double>(a[ref]) / b[ref];
    // The tolerance follows the peak of a, as rounding to float leaves small differences even
    // between proportional takes.
    const double tolerance = 1e-5 * peakOf(a);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - k * b[i]) > tolerance) return i;
    return a.size();
}

TEST(KeySynth, EveryBuiltInVoiceRendersItsExactTake) {
    // Length, peak (0.9 × level) and the FNV-1a hash of the WAV file, one take per voice, the
    // seeds cycling 0 to 3. The hashes pin every parameter and every step of the rendering.
    struct Case {
        const char* profile;
        KeySoundKind kind;
        std::uint64_t seed;
        std::size_t length;
        double peak;
        std::uint64_t wavHash;
    };
    // Lengths are duration × 48,000, cut to a whole number: 0.09 s gives 4320. The soft-tactile
    // enter voice has 5399 and not 5400, because its duration comes out just under 0.1125 s in
    // double arithmetic.
    const Case cases[] = {
        {"soft-tactile", KeySoundKind::key, 0, 4320, 0.72, 0x3d29054d147c0358ull},
        {"soft-tactile", KeySoundKind::space, 1, 6480, 0.756, 0xd6ca388f0ec25b22ull},
        {"soft-tactile", KeySoundKind::enter, 2, 5399, 0.792, 0x22c3429e51c46808ull},
        {"soft-tactile", KeySoundKind::delete_, 3, 3672, 0.684, 0xd28461cd7139383full},
        {"clicky-blue", KeySoundKind::key, 0, 4800, 0.81, 0x364ceddc7ea8488full},
        {"clicky-blue", KeySoundKind::space, 1, 7200, 0.8505, 0xc0debbb31cfce58cull},
        {"clicky-blue", KeySoundKind::enter, 2, 6000, 0.891, 0x9d210f2ec74147a4ull},
        {"clicky-blue", KeySoundKind::delete_, 3, 4080, 0.7695, 0x8a740baf999c6e92ull},
        {"thock", KeySoundKind::key, 0, 5760, 0.81, 0x4904c9f989dcca5full},
        {"thock", KeySoundKind::space, 1, 8640, 0.8505, 0x28da49e66f0a0483ull},
        {"thock", KeySoundKind::enter, 2, 7200, 0.891, 0xa66e88591fc496d6ull},
        {"thock", KeySoundKind::delete_, 3, 4896, 0.7695, 0x578dd7c022fa834cull},
        {"typewriter", KeySoundKind::key, 0, 7680, 0.81, 0xf9ac8e51bedfe3d3ull},
        {"typewriter", KeySoundKind::space, 1, 11520, 0.8505, 0x82fd2c0291eb786full},
        {"typewriter", KeySoundKind::enter, 2, 9600, 0.891, 0xf3b444f9ae2f27ceull},
        {"typewriter", KeySoundKind::delete_, 3, 6528, 0.7695, 0x5fd761d26984be71ull},
        {"laptop", KeySoundKind::key, 0, 2400, 0.63, 0x7b5c64a4483b74d2ull},
        {"laptop", KeySoundKind::space, 1, 3600, 0.6615, 0xc51e0420de4dc836ull},
        {"laptop", KeySoundKind::enter, 2, 3000, 0.693, 0x66e0a90036501328ull},
        {"laptop", KeySoundKind::delete_, 3, 2040, 0.5985, 0x4d06d8232f304b6dull},
        {"bubble", KeySoundKind::key, 0, 3840, 0.72, 0x8d02566efdba7cc6ull},
        {"bubble", KeySoundKind::space, 1, 5760, 0.756, 0xf6d6a4dfed96a00aull},
        {"bubble", KeySoundKind::enter, 2, 4800, 0.792, 0x2b1e00143ac546d0ull},
        {"bubble", KeySoundKind::delete_, 3, 3264, 0.684, 0x9dbeeb23c5db1dcbull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::string(toRaw(c.kind)) + " seed " + std::to_string(c.seed));
        const auto samples = KeySynth::render(KeyboardProfiles::profile(c.profile).voice(c.kind), c.seed, kRate);
        // A wrong length stops the test here, since the peak and hash checks after it would only
        // repeat the same fault.
        ASSERT_EQ(samples.size(), c.length);
        EXPECT_NEAR(peakOf(samples), c.peak, 1e-6);
        EXPECT_EQ(fnv1a(KeySynth::wav(samples, kRate)), c.wavHash);
    }
}

TEST(KeySynth, EveryTakeKeepsLengthPeakAndSilentEnds) {
    for (const auto& profile : KeyboardProfiles::all()) {
        for (KeySoundKind kind : kKeySoundKindAllCases) {
            const KeyVoice& voice = profile.voice(kind);
            // Normalisation brings the loudest sample to 0.9 × level, with the level counted as at
            // most 1. A level of 0.8 therefore gives 0.72.
            const float expectedPeak = static_cast<float>(std::min(voice.level, 1.0) * 0.9);
            std::vector<std::vector<float>> takes;
            for (std::uint64_t seed = 0; seed < KeySynth::takesPerKind; ++seed) {
                SCOPED_TRACE(profile.id + " " + std::string(toRaw(kind)) + " seed " + std::to_string(seed));
                auto samples = KeySynth::render(voice, seed, KeySynth::sampleRate);
                // The calls to front and back below need at least one sample.
                ASSERT_FALSE(samples.empty());
                if (!takes.empty()) {
                    EXPECT_EQ(samples.size(), takes.front().size()); // the time variation never changes N
                }
                EXPECT_EQ(samples.front(), 0.0f);
                EXPECT_EQ(samples.back(), 0.0f);
                EXPECT_NEAR(peakOf(samples), expectedPeak, 1e-6);
                // Each take is compared with all earlier ones of the same voice, so two seeds that
                // gave the same sound would be noticed.
                for (const auto& earlier : takes) EXPECT_NE(samples, earlier);
                takes.push_back(std::move(samples));
            }
        }
    }
}

TEST(KeySynth, TakesAreVariedBySeedAndReproducible) {
    // Seed 0 is the unvaried take, so both factors must be exactly 1 and not merely close to it.
    EXPECT_EQ(KeySynth::variation(0).pitch, 1.0);
    EXPECT_EQ(KeySynth::variation(0).time, 1.0);
    struct Case {
        std::uint64_t seed;
        double pitch;
        double time;
    };
    const Case cases[] = {{1, 0.997196, 0.915724}, {2, 1.028994, 0.904322}, {3, 0.982298, 1.093414}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        EXPECT_NEAR(KeySynth::variation(c.seed).pitch, c.pitch, 1e-6);
        EXPECT_NEAR(KeySynth::variation(c.seed).time, c.time, 1e-6);
    }
    // The unvaried take's noise starts without a draw for the variation.
    EXPECT_NEAR(SplitMix64(0x9E3779B9).bipolar(), 0.132685, 1e-6);
    // A seed near the top of the range wraps instead of failing.
    const KeySynth::Variation wrapped = KeySynth::variation(std::numeric_limits<std::uint64_t>::max());
    // Pitch may stray by at most 5 percent and time by at most 12 percent, and the wrapped seed
    // must stay inside the same bounds.
    EXPECT_LE(std::abs(wrapped.pitch - 1), 0.05);
    EXPECT_LE(std::abs(wrapped.time - 1), 0.12);

    // Pure: nothing carries over from one render to the next.
    const KeyVoice& voice = KeyboardProfiles::profile("typewriter").enter;
    const auto first = KeySynth::render(voice, 2, kRate);
    (void)KeySynth::render(KeyboardProfiles::profile("thock").space, 2, kRate);
    // The thock render in between would disturb this result if filter history or noise state were
    // kept outside the call.
    EXPECT_EQ(KeySynth::render(voice, 2, kRate), first);
    EXPECT_EQ(KeySynth::wav(KeySynth::render(voice, 2, kRate), kRate), KeySynth::wav(first, kRate));
}

// The noise generator is shared by the click and the bottom-out. At sample 96 the click draws
// first and the bottom-out second, so sample 96 itself still matches a take without a bottom-out,
// and the click's noise is shifted from sample 97 on. Changing the order or number of draws
// changes the sound of every later sample.
TEST(KeySynth, BottomOutTakesItsOwnNoiseDrawFromItsStart) {
    // probeVoice: B = 0.002 s × 48 kHz = 96, bottom-out gain 0, so it adds nothing but its draw.
    const KeyVoice reference = probeVoice();
    const auto base = KeySynth::render(reference, 0, kRate);
    const std::size_t start = 96;

    struct Case {
        const char* name;
        KeyVoice voice;
        std::size_t firstDifference;
    };
    KeyVoice withoutBottomOut = reference;
    withoutBottomOut.bottomDelay = 0; // one draw per sample throughout
    KeyVoice negativeDelay = reference;
    negativeDelay.bottomDelay = -0.01;
    KeyVoice audible = reference;
    audible.bottomGain = 0.5; // same draws, the burst heard from sample B on
    const Case cases[] = {
        {"no bottom-out: the click's draws part at B + 1", withoutBottomOut, start + 1},
        {"a negative delay means no bottom-out", negativeDelay, start + 1},
        {"an audible bottom-out starts at B", audible, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = KeySynth::render(c.voice, 0, kRate);
        ASSERT_EQ(samples.size(), base.size());
        // The factor is taken from samples 1 to 95, before the bottom-out begins, where all these
        // voices must agree in shape.
        EXPECT_EQ(firstUnproportional(samples, base, start), c.firstDifference);
    }
}

TEST(KeySynth, MixLimitsAndDegenerateVoices) {
    // Without modes the body is silent: the body mix only scales tone and click, which the
    // normalisation takes out again, bit for bit.
    KeyVoice bare = KeyboardProfiles::profile("clicky-blue").key;
    bare.modes.clear();
    KeyVoice bareHalf = bare;
    bareHalf.bodyMix = 0.5;
    KeyVoice bareNone = bare;
    bareNone.bodyMix = 0;
    EXPECT_EQ(KeySynth::render(bareHalf, 1, kRate), KeySynth::render(bareNone, 1, kRate));
    KeyVoice bodied = KeyboardProfiles::profile("clicky-blue").key;
    KeyVoice bodiedNone = bodied;
    bodiedNone.bodyMix = 0;
    // The counterpart to the check above: with modes present the body mix must change the sound,
    // so the equal takes are not due to a field that is ignored.
    EXPECT_NE(KeySynth::render(bodied, 1, kRate), KeySynth::render(bodiedNone, 1, kRate));

    // Brightness is limited to 0.45 × the sample rate (21,600 Hz at 48 kHz).
    KeyVoice bright = probeVoice();
    bright.brightness = 30000;
    KeyVoice atLimit = probeVoice();
    atLimit.brightness = 21600;
    KeyVoice below = probeVoice();
    below.brightness = 21000;
    EXPECT_EQ(KeySynth::render(bright, 0, kRate), KeySynth::render(atLimit, 0, kRate));
    // 21,000 Hz is under the limit and must sound different, which shows that the two equal takes
    // come from the limit and not from an unused field.
    EXPECT_NE(KeySynth::render(below, 0, kRate), KeySynth::render(atLimit, 0, kRate));

    // A level above 1 counts as 1.
    KeyVoice loud = probeVoice();
    loud.level = 1.5;
    // Without the cap the peak would be 0.9 × 1.5 = 1.35, beyond what a 16-bit sample can hold.
    EXPECT_NEAR(peakOf(KeySynth::render(loud, 3, kRate)), 0.9, 1e-6);

    // Nothing to hear: the buffer stays all zeros (no division by a zero peak).
    KeyVoice silent = probeVoice();
    silent.clickGain = 0;
    const auto quiet = KeySynth::render(silent, 0, kRate);
    // 0.02 s × 48,000 gives 960 samples: silence keeps its normal length and is not returned as an
    // empty buffer.
    ASSERT_EQ(quiet.size(), 960u);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](float s) { return s == 0.0f; }));

    // Zero and negative decays use the shortest time constant instead of dividing by zero.
    KeyVoice instant = probeVoice();
    instant.clickDecay = 0;
    instant.toneDecay = -1;
    // The plain voice has tone and bottom-out turned off. Both need a gain here, or a bad value
    // from the negative tone decay could be multiplied away unheard.
    instant.toneGain = 0.5;
    instant.bottomGain = 0.5;
    const auto snappy = KeySynth::render(instant, 1, kRate);
    EXPECT_TRUE(std::all_of(snappy.begin(), snappy.end(), [](float s) { return std::isfinite(s); }));
    EXPECT_NEAR(peakOf(snappy), 0.9, 1e-6);
}

// The product of duration and rate is truncated and then held to at least one sample: 0.0001 s
// gives 4.8 and so 4, while zero and negative durations give 1. The seed varies the decay times
// but must leave the length alone.
TEST(KeySynth, LengthComesFromTheUnvariedDuration) {
    struct Case {
        double duration;
        double rate;
        std::size_t length;
    };
    const Case cases[] = {
        {0.09, 48000, 4320},  {0.11249999999999999, 48000, 5399}, {0.05, 48000, 2400},
        {0.09, 44100, 3969},  {0.0001, 48000, 4},                  {0, 48000, 1},
        {-0.5, 48000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        KeyVoice v = probeVoice();
        v.duration = c.duration;
        for (std::uint64_t seed = 0; seed < 4; ++seed) {
            const auto samples = KeySynth::render(v, seed, c.rate);
            ASSERT_EQ(samples.size(), c.length);
            // With a length of 1 the first and the last sample are the same one, and it must be
            // silent too.
            EXPECT_EQ(samples.front(), 0.0f);
            EXPECT_EQ(samples.back(), 0.0f);
        }
    }
}

TEST(KeySynth, WavHeaderAndSizes) {
    const auto samples = KeySynth::render(KeyboardProfiles::profile("soft-tactile").key, 0, kRate);
    ASSERT_EQ(samples.size(), 4320u);
    const std::string wav = KeySynth::wav(samples, kRate);
    // 44 header bytes plus 4320 samples of two bytes make 8684. The RIFF size at offset 4 leaves
    // out the first eight bytes and so reads 8676.
    ASSERT_EQ(wav.size(), 8684u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), 8676u);
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    EXPECT_EQ(wav.substr(12, 4), "fmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    // Format 1 is plain PCM, followed by one channel. The byte rate is then 48,000 × 2 = 96,000.
    EXPECT_EQ(le16(wav, 20), 1u);
    EXPECT_EQ(le16(wav, 22), 1u);
    EXPECT_EQ(le32(wav, 24), 48000u);
    EXPECT_EQ(le32(wav, 28), 96000u);
    EXPECT_EQ(le16(wav, 32), 2u);
    EXPECT_EQ(le16(wav, 34), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), 8640u);
    // The loudest sample lands at 0.72 × 32767, truncated.
    std::int16_t loudest = 0;
    // The type is spelled out because abs returns an int here, and max could not deduce one type
    // from a 16-bit value and an int.
    for (std::size_t i = 0; i < samples.size(); ++i) loudest = std::max<std::int16_t>(loudest, std::abs(pcmAt(wav, i)));
    EXPECT_EQ(loudest, 23592);

    struct RateCase {
        double rate;
        std::uint32_t stored;
    };
    // The rate is truncated to a whole number. The largest case is still valid for the byte rate,
    // as 2 × 2,147,483,647 = 4,294,967,294 just fits into 32 unsigned bits.
    for (const RateCase& c : {RateCase{44100.9, 44100}, RateCase{0, 0}, RateCase{2147483647.5, 2147483647u}}) {
        SCOPED_TRACE(c.rate);
        const std::string empty = KeySynth::wav({}, c.rate);
        ASSERT_EQ(empty.size(), 44u);
        EXPECT_EQ(le32(empty, 4), 36u);
        EXPECT_EQ(le32(empty, 24), c.stored);
        EXPECT_EQ(le32(empty, 28), 2 * c.stored);
        EXPECT_EQ(le32(empty, 40), 0u);
    }
}

// Samples are limited to the range −1 to 1, multiplied by 32,767 and cut towards zero: 0.5 gives
// 16383.5 and so 16383, and −0.5 gives −16383. Using the same factor on both sides keeps the
// result symmetric. NaN becomes silence.
TEST(KeySynth, WavSampleConversionTruncatesAndNeverReachesMinus32768) {
    struct Case {
        float sample;
        std::int16_t pcm;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 0},           {-0.0f, 0},           {0.5f, 16383},       {-0.5f, -16383},
        {1.0f, 32767},       {1.5f, 32767},        {inf, 32767},        {0.99999994f, 32766},
        {-1.0f, -32767},     {-3.0f, -32767},      {-inf, -32767},      {1e-5f, 0},
        {-1e-5f, 0},         {0.25f, 8191},        {-0.7f, -22936},     {std::nanf(""), 0},
    };
    std::vector<float> samples;
    for (const auto& c : cases) samples.push_back(c.sample);
    const std::string wav = KeySynth::wav(samples, kRate);
    ASSERT_EQ(wav.size(), 44 + 2 * samples.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].sample);
        EXPECT_EQ(pcmAt(wav, i), cases[i].pcm);
    }
}

} // namespace
} // namespace tocka
