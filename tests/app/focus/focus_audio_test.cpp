#include "app/tools/focus_timer/focus_audio.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"

#include "core/foundation/log.h"
#include "core/focus/ambient_synth.h"
#include "platform/fake/fake_audio_output.h"

namespace tocka {
namespace {

class FocusAudioTest : public ::testing::Test {
protected:
    FocusAudioTest() {
        auto fake = std::make_unique<FakeAudioOutput>();
        output = fake.get();
        audio = std::make_unique<FocusAudio>(std::move(fake), clock);
    }
    float target(AmbientKind kind) { return audio->target(int(kind)); }
    // Interleaved stereo of `seconds`, pulled in blocks as the device would.
    std::vector<float> pull(double seconds) {
        std::vector<float> all;
        for (int left = int(std::lround(seconds * 48000)); left > 0; left -= FocusAudio::kBufferFrames) {
            std::vector<float> block = output->pull(std::min(left, FocusAudio::kBufferFrames));
            all.insert(all.end(), block.begin(), block.end());
        }
        return all;
    }
    static double rmsOf(const std::vector<float>& samples) {
        double sum = 0;
        for (float s : samples) sum += double(s) * s;
        return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
    }

    ManualClock clock;
    FakeAudioOutput* output = nullptr;
    std::unique_ptr<FocusAudio> audio;
};

TEST_F(FocusAudioTest, LevelsBecomeQuadraticTargetsAndOpenTheStreamOnlyWhenAudible) {
    struct Case {
        double level;
        float target;
    };
    for (const Case& c : {Case{1.5, 0.9f}, Case{-0.2, 0}, Case{std::nan(""), 0}, Case{0.5, 0.225f}, Case{7, 0.9f}}) {
        audio->setLevels({{AmbientKind::rain, c.level}});
        audio->waitForQueue();
        EXPECT_FLOAT_EQ(target(AmbientKind::rain), c.target) << c.level;
        EXPECT_EQ(target(AmbientKind::brown), 0.0f);
    }

    // Silence with the stream closed opens nothing; the stop comes 0.4 s after the last sound.
    FocusAudio quiet(std::make_unique<FakeAudioOutput>(), clock);
    quiet.setLevels({});
    quiet.waitForQueue();
    EXPECT_FALSE(quiet.engineRunning());
    EXPECT_TRUE(quiet.stopPending());

    audio->setLevels({{AmbientKind::brown, 0.5}});
    audio->waitForQueue();
    EXPECT_TRUE(audio->engineRunning());
    // Ambience needs no prompt output: the stream keeps a long buffer, so the sound server's sink
    // is not held at its smallest latency while it plays.
    EXPECT_EQ(output->extraBuffer(), FocusAudio::kExtraBufferFrames);
    audio->setLevels({});
    audio->setLevels({{AmbientKind::brown, 0.5}});
    audio->waitForQueue();
    EXPECT_FALSE(audio->stopPending()) << "an audible level cancels the pending stop";
    audio->setLevels({});
    EXPECT_TRUE(processEventsUntil([&] { return !audio->engineRunning(); }, 10'000));
}

// The render remembers what it gave: stepped back, it gives the same frames again, bit for bit,
// from a mark at or after the frame asked for and no further back than it remembers.
TEST(FocusAudioRenderTest, SteppedBackItRendersTheSameFramesAgain) {
    FocusAudio::RenderState state;
    for (AmbientKind kind : kAmbientKindAllCases) state.synths.emplace_back(kind, 1, 48000.0);
    state.keepHistory();
    for (auto& target : state.targets) target.store(0.2f);
    state.chimeSamples = ChimeSynth::render(48000.0, FocusAudio::kChimeSeconds, FocusAudio::kChimePeak);
    state.chimeVolume.store(1.0f);
    state.chimeRequests.store(1);
    // 3 s in blocks of 1000 frames, which the marks do not divide: more than the render keeps.
    std::vector<float> first;
    for (int i = 0; i < 144; ++i) {
        std::vector<float> block(2000);
        FocusAudio::renderInto(state, block.data(), 1000);
        first.insert(first.end(), block.begin(), block.end());
    }
    const int end = 144'000;
    ASSERT_EQ(state.position, end);
    // Rain turned off for a while: its kept samples stay where it played.
    state.targets[1].store(0);
    std::vector<float> later(2 * 20'000);
    FocusAudio::renderInto(state, later.data(), 20'000);
    first.insert(first.end(), later.begin(), later.end());
    state.targets[1].store(0.2f);

    struct Case {
        int asked;
        int least, most; // what it may step back
    };
    const int total = end + 20'000;
    const int remembered = FocusAudio::kHistoryFrames - FocusAudio::kMarkFrames;
    for (const Case& c : {Case{0, 0, 0}, Case{100, 0, 100}, Case{20'000, 20'000 - 511, 20'000},
                          Case{50'000, 50'000 - 511, 50'000}, Case{10'000'000, remembered - 511, remembered}}) {
        SCOPED_TRACE(c.asked);
        state.targets[1].store(0); // as it was over the last 20,000 frames
        const int back = FocusAudio::stepBack(state, c.asked);
        EXPECT_GE(back, c.least);
        EXPECT_LE(back, c.most);
        if (back <= 0) continue;
        // What was rendered with rain on is rendered with rain on again.
        const int rainOff = std::max(0, back - 20'000);
        std::vector<float> again(2 * std::size_t(back));
        if (rainOff > 0) {
            state.targets[1].store(0.2f);
            FocusAudio::renderInto(state, again.data(), rainOff);
            state.targets[1].store(0);
        }
        FocusAudio::renderInto(state, again.data() + 2 * std::size_t(rainOff), back - rainOff);
        ASSERT_EQ(state.position, total);
        for (int i = 0; i < 2 * back; ++i)
            ASSERT_EQ(again[std::size_t(i)], first[2 * std::size_t(total - back) + std::size_t(i)]) << "sample " << i;
    }
}

TEST_F(FocusAudioTest, ANewLevelOrAChimeIsMixedIntoWhatTheLongBufferHolds) {
    audio->setLevels({{AmbientKind::brown, 0.5}});
    audio->waitForQueue();
    ASSERT_TRUE(output->isOpen());
    // Over a second of sound is asked for, in blocks of at least 0.1 s: the process and the
    // sound server wake a few times a second.
    EXPECT_GE(2 * output->bufferFrames() + output->extraBuffer(), 48'000);
    EXPECT_GE(output->bufferFrames(), 4'800);
    EXPECT_EQ(output->remixCount(), 0) << "a stream just opened has nothing to remix";

    // The output holds 1.2 s; the sound server plays the first 0.2 s of it, and the level is set
    // to silence (a pause). The rest is mixed again from there.
    const int held = 57'600;
    pull(3.0);
    const std::vector<float> before = pull(held / 48000.0);
    audio->setLevels({});
    audio->waitForQueue();
    ASSERT_EQ(output->remixCount(), 1);
    const int back = output->takeBack(held - 9'600);
    ASSERT_GT(back, held - 9'600 - FocusAudio::kMarkFrames);
    const std::vector<float> after = pull(back / 48000.0);
    ASSERT_EQ(after.size(), 2 * std::size_t(back));
    const std::size_t splice = before.size() - after.size();
    // The same sound goes on, gliding down from the level it had: no step at the splice...
    for (std::size_t i = 0; i < 96; i += 2)
        ASSERT_NEAR(after[i], before[splice + i], 0.03 * std::fabs(before[splice + i]) + 1e-6) << "frame " << i / 2;
    // ...and is silent 0.3 s later, a second before the held sound would have ended.
    const std::vector<float> late(after.begin() + 2 * 14'400, after.end());
    const std::vector<float> wasLate(before.begin() + std::ptrdiff_t(splice) + 2 * 14'400, before.end());
    EXPECT_LT(rmsOf(late), 0.01 * rmsOf(wasLate));

    // A chime asked for while 1.2 s are held rings from the splice, not after them.
    audio->setLevels({{AmbientKind::brown, 0.5}});
    audio->waitForQueue();
    pull(3.0);
    pull(held / 48000.0);
    const int remixes = output->remixCount();
    audio->playChime(1);
    audio->waitForQueue();
    ASSERT_EQ(output->remixCount(), remixes + 1);
    const int chimeBack = output->takeBack(held - 9'600);
    ASSERT_GT(chimeBack, held - 9'600 - FocusAudio::kMarkFrames);
    float peak = 0;
    for (float s : pull(0.2)) peak = std::max(peak, std::fabs(s));
    // Brown noise at 0.5 has a gain of 0.225 on samples within [-1, 1]: only the chime reaches 0.35.
    EXPECT_GT(peak, 0.35f) << "the chime does not ring in the first 0.2 s after the splice";
}

TEST_F(FocusAudioTest, TheMixGlidesInIsStereoAndStaysWithinFullScale) {
    audio->setLevels({{AmbientKind::brown, 0.5}, {AmbientKind::rain, 0.5}});
    audio->waitForQueue();
    ASSERT_TRUE(output->isOpen());
    const std::vector<float> first = output->pull(64);
    // The glide starts from silence: the first samples are far below the level to come.
    EXPECT_LT(std::fabs(first[0]), 0.001f);
    const std::vector<float> settled = pull(4.0);
    for (std::size_t i = 0; i + 1 < settled.size(); i += 2) ASSERT_EQ(settled[i], settled[i + 1]);

    // Every kind at full level and a chime on top are clamped, never wrapped.
    audio->setLevels({{AmbientKind::brown, 1}, {AmbientKind::rain, 1}, {AmbientKind::cafe, 1},
                      {AmbientKind::waves, 1}, {AmbientKind::fan, 1}});
    audio->playChime(1);
    audio->waitForQueue();
    for (float s : pull(3.0)) ASSERT_TRUE(s >= -1.0f && s <= 1.0f);
}

// The RMS the end-to-end check compares the sink with: brown and rain at the usual half level,
// once the glide has settled.
TEST_F(FocusAudioTest, BrownAndRainAtHalfLevelHaveAKnownLoudness) {
    audio->setLevels({{AmbientKind::brown, 0.5}, {AmbientKind::rain, 0.5}});
    audio->waitForQueue();
    pull(1.0);
    const double level = rmsOf(pull(10.0));
    EXPECT_GT(level, 0.030);
    EXPECT_LT(level, 0.060);
    RecordProperty("brown_rain_half_rms", std::to_string(level));
}

TEST_F(FocusAudioTest, ChimeRingsCutsTheOneBeforeAndKeepsTheStreamUntilItEnds) {
    audio->playChime(0.001);
    audio->waitForQueue();
    EXPECT_FALSE(audio->engineRunning());

    audio->playChime(3);
    audio->waitForQueue();
    ASSERT_TRUE(audio->engineRunning());
    std::vector<float> ring = pull(0.5);
    float peak = 0;
    for (float s : ring) peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, 0.7f, 0.01f) << "volume 3 plays at 1, the chime's own peak is 0.7";

    // A second chime restarts from its beginning: its first block starts at silence again.
    audio->playChime(1);
    audio->waitForQueue();
    const std::vector<float> restart = output->pull(8);
    EXPECT_LT(std::fabs(restart[0]), 0.001f);
    EXPECT_TRUE(audio->stopPending());
    EXPECT_TRUE(audio->engineRunning());
    // Closes once the chime has rung out (2.6 s on the monotonic clock), not 0.4 s after.
    EXPECT_FALSE(processEventsUntil([&] { return !audio->engineRunning(); }, 1500));
    EXPECT_TRUE(processEventsUntil([&] { return !audio->engineRunning(); }, 10'000));
}

TEST_F(FocusAudioTest, AFailedStartIsLoggedAndALostDeviceIsReopenedWhileWanted) {
    std::vector<std::string> lines;
    setLogSinkForTesting([&](std::string_view line) { lines.emplace_back(line); });
    output->setOpenError(QStringLiteral("no device"));
    audio->setLevels({{AmbientKind::fan, 0.5}});
    audio->waitForQueue();
    EXPECT_FALSE(audio->engineRunning());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("focus audio failed to start: no device"), std::string::npos);
    setLogSinkForTesting({});

    output->setOpenError({});
    audio->setLevels({{AmbientKind::fan, 0.5}});
    audio->waitForQueue();
    ASSERT_TRUE(audio->engineRunning());
    const int opens = output->openCount();
    output->loseDevice();
    EXPECT_TRUE(processEventsUntil([&] {
        audio->waitForQueue();
        return output->openCount() == opens + 1;
    }));
}

} // namespace
} // namespace tocka
