#include "core/sound/mixer.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace tocka {
namespace {

SoundBuffer constant(float value, std::size_t frames) { return {std::vector<float>(frames, value)}; }

std::vector<float> render(Mixer& mixer, std::size_t frames) {
    std::vector<float> out(frames * 2, -7.0f); // garbage: render must overwrite it
    mixer.render(out.data(), frames);
    return out;
}

// Applies the queued commands without producing output.
void settle(Mixer& mixer) { mixer.render(nullptr, 0); }

TEST(MixerTest, EleventhSoundTakesVoiceZeroAndCutsOnlyThatVoice) {
    // Each sound is a constant power of two, so the mixed value tells which sounds still play.
    std::vector<SoundBuffer> sounds;
    for (int k = 0; k <= 10; ++k) sounds.push_back(constant(std::ldexp(1.0f, k - 12), 48000));
    Mixer mixer(1);
    for (int k = 0; k < 10; ++k) mixer.play(sounds[k], 1.0, 0.0, 0.0);
    auto out = render(mixer, 64);
    EXPECT_EQ(out[0], 1023.0f / 4096.0f);
    EXPECT_EQ(mixer.nextVoice(), 0u);

    mixer.play(sounds[10], 1.0, 0.0, 0.0);
    out = render(mixer, 64);
    EXPECT_EQ(out[0], 2046.0f / 4096.0f);  // sound 0 gone, sounds 1..10 sound together
    EXPECT_EQ(out[127], 2046.0f / 4096.0f);
    EXPECT_EQ(mixer.nextVoice(), 1u);
    EXPECT_EQ(mixer.voice(0).buffer, &sounds[10]);
    EXPECT_EQ(mixer.voice(0).position, 64.0); // restarted
    EXPECT_EQ(mixer.voice(1).position, 128.0); // untouched
}

TEST(MixerTest, PanPlacesMonoSoundBetweenChannels) {
    struct Case {
        double pan;
        float left;
        float right;
    };
    const Case cases[] = {{-1.0, 1.0f, 0.0f}, {1.0, 0.0f, 1.0f}, {0.0, 1.0f, 1.0f},
                          {-0.5, 1.0f, 0.5f}, {0.25, 0.75f, 1.0f}, {-3.0, 1.0f, 0.0f}};
    const SoundBuffer sound = constant(0.5f, 256);
    for (const Case& c : cases) {
        Mixer mixer(1);
        mixer.play(sound, 0.5, c.pan, 0.0);
        const auto out = render(mixer, 4);
        EXPECT_FLOAT_EQ(out[6], 0.25f * c.left) << "pan " << c.pan;
        EXPECT_FLOAT_EQ(out[7], 0.25f * c.right) << "pan " << c.pan;
    }
}

TEST(MixerTest, VariationStaysWithinSpreadAndNeverBoosts) {
    const SoundBuffer sound = constant(0.5f, 16);
    for (const double amount : {0.0, 0.5, 1.0, -1.0}) {
        Mixer mixer(42);
        const double spread = std::max(amount, 0.0);
        const double lowestRate = std::exp2(-90.0 * spread / 1200.0);
        const double highestRate = std::exp2(90.0 * spread / 1200.0);
        const double lowestGain = 0.8 * std::pow(10.0, -3.0 * spread / 20.0);
        double minRate = 10, maxRate = 0, minGain = 10;
        for (int i = 0; i < 2000; ++i) {
            mixer.play(sound, 0.8, 0.0, amount);
            settle(mixer);
            const Mixer::Voice& v = mixer.voice(i % kClickVoiceCount);
            minRate = std::min<double>(minRate, v.rate);
            maxRate = std::max<double>(maxRate, v.rate);
            minGain = std::min<double>(minGain, v.outputVolume);
            ASSERT_LE(v.outputVolume, 0.8f) << "amount " << amount;
        }
        EXPECT_GE(minRate, lowestRate - 1e-6) << "amount " << amount;
        EXPECT_LE(maxRate, highestRate + 1e-6) << "amount " << amount;
        EXPECT_GE(minGain, lowestGain - 1e-6) << "amount " << amount;
        // The draws really use the whole spread (and none at all without variation).
        EXPECT_NEAR(minRate, lowestRate, 0.004) << "amount " << amount;
        EXPECT_NEAR(maxRate, highestRate, 0.004) << "amount " << amount;
        EXPECT_NEAR(minGain, lowestGain, 0.004) << "amount " << amount;
    }
}

TEST(MixerTest, SameSeedGivesSameVariation) {
    const SoundBuffer sound = constant(0.5f, 16);
    Mixer a(7), b(7), c(8);
    for (Mixer* m : {&a, &b, &c}) {
        m->play(sound, 1.0, 0.0, 1.0);
        settle(*m);
    }
    EXPECT_EQ(a.voice(0).rate, b.voice(0).rate);
    EXPECT_EQ(a.voice(0).outputVolume, b.voice(0).outputVolume);
    EXPECT_NE(a.voice(0).rate, c.voice(0).rate);
}

TEST(MixerTest, PitchedVoiceResamplesWithInterpolation) {
    // A ramp stays a ramp under linear interpolation, so every output frame is known exactly.
    SoundBuffer ramp;
    for (int i = 0; i < 1000; ++i) ramp.samples.push_back(static_cast<float>(i) / 1000.0f);
    Mixer mixer(3);
    mixer.play(ramp, 1.0, 0.0, 1.0);
    settle(mixer);
    const double rate = mixer.voice(0).rate;
    const double gain = mixer.voice(0).outputVolume;
    ASSERT_NE(rate, 1.0);

    const auto out = render(mixer, 1200);
    const auto heard = static_cast<std::size_t>(std::ceil(999.0 / rate)); // frames before the end
    for (std::size_t n = 0; n < heard; n += 37)
        EXPECT_NEAR(out[2 * n], n * rate / 1000.0 * gain, 1e-4) << "frame " << n;
    for (std::size_t n = std::ceil(1000.0 / rate) + 1; n < 1200; ++n) ASSERT_EQ(out[2 * n], 0.0f);
    EXPECT_EQ(mixer.voice(0).buffer, nullptr); // the voice is free again
}

TEST(MixerTest, PlaysThatWaitedForABlockKeepTheirSpacingAndStaleOnesAreSkipped) {
    // Each sound is 100 frames of a constant power of two: the mix tells which play where.
    const SoundBuffer a = constant(0.5f, 100), b = constant(0.25f, 100), c = constant(0.125f, 100),
                      stale = constant(1.0f, 100);
    // The left channel of consecutive blocks.
    std::vector<float> heard;
    Mixer mixer(1);
    mixer.play(stale, 1.0, 0.0, 0.0, 9.70); // waited 400 ms: a click that is over by then
    mixer.play(a, 1.0, 0.0, 0.0, 10.00);    // waited 100 ms: starts the block
    mixer.play(b, 1.0, 0.0, 0.0, 10.05);    // 50 ms (2400 frames) after a, into the next block
    std::vector<float> out(2 * 1000);
    mixer.render(out.data(), 1000, 10.10);
    for (std::size_t n = 0; n < 1000; ++n) heard.push_back(out[2 * n]);
    EXPECT_EQ(mixer.takeSkipped(), 1u);
    EXPECT_EQ(mixer.takeSkipped(), 0u);
    const Mixer::Late late = mixer.takeLate(); // a and b, both 100 ms late
    EXPECT_EQ(late.count, 2u);
    EXPECT_EQ(late.mostMs, 100);
    EXPECT_EQ(mixer.takeLate().count, 0u);

    // Played while b still waits: it follows b at the same lateness, 10 ms (480 frames) on.
    mixer.play(c, 1.0, 0.0, 0.0, 10.06);
    out.assign(2 * 3000, 0.0f);
    mixer.render(out.data(), 3000, 10.10 + 1000.0 / kEngineSampleRate);
    for (std::size_t n = 0; n < 3000; ++n) heard.push_back(out[2 * n]);

    auto onset = [&](float level) {
        for (std::size_t n = 0; n < heard.size(); ++n)
            if (heard[n] == level) return static_cast<long>(n);
        return -1L;
    };
    EXPECT_EQ(onset(0.5f), 0);
    EXPECT_EQ(onset(0.25f), 2400);
    EXPECT_EQ(onset(0.125f), 2880);
    EXPECT_EQ(onset(1.0f), -1);
    for (float x : heard) ASSERT_TRUE(x == 0.0f || x == 0.5f || x == 0.25f || x == 0.125f) << "sounds overlap";

    // Nothing waits any more: the next play starts its block at once, however late it is.
    mixer.play(a, 1.0, 0.0, 0.0, 20.00);
    out.assign(2 * 128, 0.0f);
    mixer.render(out.data(), 128, 20.20); // all of it
    EXPECT_EQ(out[0], 0.5f);

    // A long sound that waited 400 ms starts 400 ms in, where it would be had it started in time.
    SoundBuffer ramp;
    for (int i = 0; i < 48000; ++i) ramp.samples.push_back(static_cast<float>(i) / 48000.0f);
    mixer.play(ramp, 1.0, 0.0, 0.0, 30.00);
    mixer.render(out.data(), 64, 30.40);
    EXPECT_FLOAT_EQ(out[0], 0.4f);
    EXPECT_EQ(mixer.takeSkipped(), 1u);
}

TEST(MixerTest, AStallsLatenessEndsWithItsBacklogAndLaterClicksArePromptAgain) {
    // Steady clicking, a press 120 ms after the last and its release 30 ms after it, on an
    // output that pulls a millisecond at a time (block k rendered at 10.16 + k ms). The output
    // stalled from 10.00 to 10.16: the first press and its release wait for the first block.
    // Each sound is a distinct power of two, 24 frames long: the mix tells which one sounds.
    struct Play {
        double at;
        float level;
    };
    const std::vector<Play> plays = {
        {10.000, 0.5f},     // the stalled backlog: starts the first block at once,
        {10.030, 0.25f},    // and its release keeps its 30 ms spacing (frame 1440)
        {10.1745, 0.125f},  // asked for once the output caught up, while the release waits
        {10.2945, 0.0625f}, // the next press: nothing waits any more
        {10.3245, 0.03125f}, // and its release
    };
    std::vector<SoundBuffer> sounds;
    for (const Play& p : plays) sounds.push_back(constant(p.level, 24));
    Mixer mixer(1);
    std::vector<float> heard;
    std::vector<float> out(2 * 48);
    std::size_t next = 0;
    for (int k = 0; k < 400; ++k) {
        const double now = 10.16 + k / 1000.0;
        for (; next < plays.size() && plays[next].at < now; ++next)
            mixer.play(sounds[next], 1.0, 0.0, 0.0, plays[next].at);
        mixer.render(out.data(), 48, now);
        for (std::size_t n = 0; n < 48; ++n) heard.push_back(out[2 * n]);
    }
    const auto onset = [&](float level) {
        const auto bit = static_cast<long>(std::lround(level * 1024));
        for (std::size_t n = 0; n < heard.size(); ++n)
            if (std::lround(heard[n] * 1024) & bit) return static_cast<long>(n);
        return -1L;
    };
    EXPECT_EQ(onset(0.5f), 0);
    EXPECT_EQ(onset(0.25f), 1440);
    // Not before the release it followed, and not 160 ms late in its turn.
    EXPECT_EQ(onset(0.125f), 1440);
    // Rendered at 10.295 (frame 6480) and 10.325 (frame 7920): prompt, each in its first block.
    EXPECT_EQ(onset(0.0625f), 6480);
    EXPECT_EQ(onset(0.03125f), 7920);
}

// Frames taken back are rendered again over what they held: the voices (and the loop) that
// sounded in them pause for those frames and go on from where they were, a play applied then
// starts at the first of them.
TEST(MixerTest, HoldingBackPausesWhatSoundedAndPlacesNewPlaysAtTheFirstFrameTakenBack) {
    const SoundBuffer ramp{[] {
        std::vector<float> v(400);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i + 1) / 1024.0f;
        return v;
    }()};
    const SoundBuffer loop = constant(1.0f / 8, 64);
    const SoundBuffer placed = constant(1.0f / 2, 100);
    Mixer mixer(1);
    mixer.play(ramp, 1.0, -1.0, 0.0); // left only
    mixer.startLoop(loop, 1.0);
    auto out = render(mixer, 200);
    ASSERT_EQ(out[2 * 199], 200.0f / 1024.0f + 1.0f / 8);

    // 120 frames taken back, a new play on the right: it starts at once; the ramp and the loop
    // give nothing for 120 frames, then go on from frame 200 of their own.
    mixer.holdBack(120);
    mixer.play(placed, 1.0, 1.0, 0.0); // right only
    out = render(mixer, 240);
    for (std::size_t f = 0; f < 240; ++f) {
        const float left = f < 120 ? 0.0f : static_cast<float>(200 + f - 120 + 1) / 1024.0f + 1.0f / 8;
        const float right = (f < 100 ? 1.0f / 2 : 0.0f) + (f < 120 ? 0.0f : 1.0f / 8);
        ASSERT_EQ(out[2 * f], left) << "left, frame " << f;
        ASSERT_EQ(out[2 * f + 1], right) << "right, frame " << f;
    }
}

TEST(MixerTest, SaysItSoundsFromThePlayUntilTheBlockThatEndsTheLastVoice) {
    const SoundBuffer sound = constant(0.5f, 300);
    Mixer mixer(1);
    EXPECT_FALSE(mixer.sounding());
    mixer.play(sound, 1.0, 0.0, 0.0);
    EXPECT_TRUE(mixer.sounding()) << "a play waiting for the next block";
    render(mixer, 256);
    EXPECT_TRUE(mixer.sounding()) << "44 frames of it still to come";
    render(mixer, 256);
    EXPECT_FALSE(mixer.sounding());
}

class MixerLoopTest : public ::testing::Test {
protected:
    MixerLoopTest() {
        for (int i = 0; i < 100; ++i) loop.samples.push_back(static_cast<float>(i + 1) / 128.0f);
    }
    // Renders `frames` in blocks of 128 and returns the left channel.
    std::vector<float> left(std::size_t frames) {
        std::vector<float> result;
        for (std::size_t done = 0; done < frames; done += 128) {
            const auto out = render(mixer, std::min<std::size_t>(128, frames - done));
            for (std::size_t i = 0; i < out.size(); i += 2) {
                EXPECT_EQ(out[i], out[i + 1]); // the loop is never panned
                result.push_back(out[i]);
            }
        }
        return result;
    }
    SoundBuffer loop;
    Mixer mixer{5};
};

TEST_F(MixerLoopTest, PlaysSeamlesslyThenFadesToSilenceIn48ms) {
    mixer.startLoop(loop, 0.5);
    const auto playing = left(1000); // across block and loop boundaries
    EXPECT_TRUE(mixer.sounding());
    for (std::size_t n = 0; n < playing.size(); ++n) ASSERT_EQ(playing[n], loop.samples[n % 100] * 0.5f) << n;

    mixer.stopLoop();
    mixer.stopLoop(); // a second stop during the fade changes nothing
    const auto fading = left(2304 + 512);
    for (std::size_t n = 0; n < 2304; ++n) {
        const std::size_t step = n / 384; // 8 ms
        const float expected = loop.samples[(1000 + n) % 100] * 0.5f * static_cast<float>(6 - step) / 6.0f;
        ASSERT_NEAR(fading[n], expected, 1e-6) << n;
    }
    for (std::size_t n = 2304; n < fading.size(); ++n) ASSERT_EQ(fading[n], 0.0f) << n;
    EXPECT_EQ(mixer.loopVoice().state, Mixer::LoopState::idle);
    EXPECT_FALSE(mixer.sounding());
}

TEST_F(MixerLoopTest, NewLoopDuringFadePlaysAtFullVolumeFromItsStart) {
    const SoundBuffer other = constant(0.25f, 50);
    mixer.startLoop(loop, 0.5);
    left(256);
    mixer.stopLoop();
    left(960); // 20 ms into the fade
    mixer.startLoop(other, 0.8);
    const auto after = left(4000); // well past the end of the old fade
    for (float value : after) ASSERT_FLOAT_EQ(value, 0.25f * 0.8f);
    EXPECT_EQ(mixer.loopVoice().state, Mixer::LoopState::playing);
}

TEST_F(MixerLoopTest, StopWithoutLoopDoesNothing) {
    mixer.stopLoop();
    left(128);
    mixer.startLoop(loop, 1.0);
    EXPECT_EQ(left(3000).back(), loop.samples[2999 % 100]); // no fade left pending
}

} // namespace
} // namespace tocka
