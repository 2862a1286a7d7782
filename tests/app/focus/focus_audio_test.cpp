#include "app/tools/focus_timer/focus_audio.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"

#include "core/foundation/log.h"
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
        for (int left = int(seconds * 48000); left > 0; left -= FocusAudio::kBufferFrames) {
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
