#include "app/sound/sound_engine.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/foundation/log.h"
#include "platform/fake/fake_audio_output.h"
#include "tests/app/sound/test_wav.h"

namespace tocka {
namespace {

using namespace std::chrono_literals;

class SoundEngineTest : public ::testing::Test {
protected:
    SoundEngineTest() {
        // Constant levels, so every mixed sample is known exactly.
        click = file("click.wav");
        testing::writeWav(click, {48000, 1, 4800, [](std::size_t, int) { return 0.5; }});
        loop = file("loop.wav");
        testing::writeWav(loop, {48000, 1, 480, [](std::size_t, int) { return 0.25; }});
        auto output = std::make_unique<FakeAudioOutput>();
        fake = output.get();
        engine = std::make_unique<SoundEngine>(std::move(output), 1, clock, [this](const std::string& path) {
            std::lock_guard guard(decodesLock);
            ++decodes[path];
            return FfmpegDecoder::decode(path);
        });
        setLogSinkForTesting([this](std::string_view line) {
            std::lock_guard guard(decodesLock);
            logged.emplace_back(line);
        });
    }
    ~SoundEngineTest() override {
        engine.reset();
        setLogSinkForTesting({});
    }

    std::string file(const char* name) const { return dir.filePath(name).toStdString(); }
    int decodesOf(const std::string& path) {
        std::lock_guard guard(decodesLock);
        return decodes[path];
    }
    std::vector<std::string> logLines() {
        std::lock_guard guard(decodesLock);
        return logged;
    }
    // Lets the engine's thread catch up, then pulls from the device.
    std::vector<float> pull(int frames) {
        engine->waitUntilIdle();
        return fake->pull(frames);
    }
    void startEngine() {
        engine->start();
        engine->waitUntilIdle();
        ASSERT_TRUE(fake->isOpen());
    }
    // The idle device is still open `margin` before `seconds` from now and closed `margin` after.
    void expectClosesAfter(TimeInterval seconds, TimeInterval margin, const char* tooEarly) {
        clock.advance(seconds - margin);
        engine->waitUntilIdle();
        EXPECT_TRUE(fake->isOpen()) << tooEarly;
        clock.advance(2 * margin);
        engine->waitUntilIdle();
        EXPECT_FALSE(fake->isOpen()) << "still open " << margin << " s after it should have closed";
    }

    QTemporaryDir dir;
    std::string click, loop;
    ManualClock clock{1000.0};
    FakeAudioOutput* fake = nullptr;
    std::mutex decodesLock;
    std::map<std::string, int> decodes;
    std::vector<std::string> logged;
    std::unique_ptr<SoundEngine> engine;
};

TEST_F(SoundEngineTest, DropsSoundsBeforeStartButPreloadsAndDecodesEachFileOnce) {
    engine->play(click, 1.0, 0.0, 0.0);
    engine->preload({click, click});
    engine->waitUntilIdle();
    EXPECT_FALSE(fake->isOpen());
    EXPECT_EQ(decodesOf(click), 1);

    startEngine();
    EXPECT_EQ(fake->bufferFrames(), 128);
    EXPECT_EQ(pull(64), std::vector<float>(128, 0.0f)); // the early play was dropped, not kept

    engine->play(click, 0.5, -1.0, 0.0);
    const auto out = pull(64);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.0f); // panned fully left
    EXPECT_EQ(out[127], 0.0f);
    EXPECT_EQ(decodesOf(click), 1);

    // A file that does not load is not kept and is tried again at every play.
    const std::string missing = file("missing.wav");
    engine->play(missing, 1.0, 0.0, 0.0);
    engine->play(missing, 1.0, 0.0, 0.0);
    engine->waitUntilIdle();
    EXPECT_EQ(decodesOf(missing), 2);
}

TEST_F(SoundEngineTest, QuietestVolumePlaysNothing) {
    startEngine();
    engine->play(click, 0.001, 0.0, 0.0);
    engine->play(std::nullopt, 1.0, 0.0, 0.0);
    engine->startLoop(loop, 0.001);
    EXPECT_EQ(pull(64), std::vector<float>(128, 0.0f));
    EXPECT_EQ(decodesOf(click), 0);

    engine->play(click, 0.0011, 0.0, 0.0);
    EXPECT_FLOAT_EQ(pull(64)[0], 0.5f * 0.0011f);
}

TEST_F(SoundEngineTest, LoopPlaysUntilStoppedThenFadesOut) {
    startEngine();
    engine->startLoop(loop, 0.8);
    EXPECT_EQ(pull(1000), std::vector<float>(2000, 0.25f * 0.8f));
    engine->stopLoop();
    const auto fading = pull(2304); // 48 ms
    EXPECT_FLOAT_EQ(fading[0], 0.2f);
    EXPECT_FLOAT_EQ(fading[2 * 2303], 0.2f / 6);
    EXPECT_EQ(pull(256), std::vector<float>(512, 0.0f));
}

TEST_F(SoundEngineTest, FailingDeviceIsLoggedAndTriedAgainAtTheNextPlay) {
    fake->setOpenError("no output device");
    engine->start();
    engine->play(click, 1.0, 0.0, 0.0);
    engine->waitUntilIdle();
    EXPECT_EQ(logLines(), std::vector<std::string>(2, "tocka: audio engine failed to start: no output device"));

    fake->setOpenError({});
    engine->play(click, 1.0, 0.0, 0.0);
    EXPECT_EQ(pull(8)[0], 0.5f);
}

TEST_F(SoundEngineTest, ReopensTheDeviceWhenItGoesAway) {
    startEngine();
    fake->loseDevice();
    engine->waitUntilIdle();
    EXPECT_TRUE(fake->isOpen());
    EXPECT_EQ(fake->openCount(), 2);
    engine->play(click, 1.0, 0.0, 0.0);
    EXPECT_EQ(pull(8)[0], 0.5f);
}

// The device closes once the last sound ended and the grace period passed, and opens again for
// the next sound, which is not lost.
TEST_F(SoundEngineTest, ClosesTheIdleDeviceAfterTheGracePeriodAndReopensForTheNextSound) {
    constexpr TimeInterval grace = SoundEngine::kIdleGrace;
    startEngine();
    engine->play(click, 1.0, 0.0, 0.0); // 0.1 s long
    EXPECT_EQ(pull(4800), std::vector<float>(9600, 0.5f));

    expectClosesAfter(0.1 + grace, 0.01, "closed before the grace period was over");
    EXPECT_EQ(fake->closeCount(), 1);

    engine->play(click, 0.5, 0.0, 0.0);
    engine->waitUntilIdle();
    ASSERT_TRUE(fake->isOpen());
    EXPECT_EQ(fake->openCount(), 2);
    EXPECT_EQ(fake->bufferFrames(), 128);
    EXPECT_EQ(pull(8)[0], 0.25f);

    // Each sound restarts the grace period from its end; a lower pitch (variation 1: down to
    // -90 cents) lasts longer.
    clock.advance(grace - 1.0);
    engine->play(click, 0.5, 0.0, 1.0);
    engine->waitUntilIdle(); // played at this time
    expectClosesAfter(0.1 * std::exp2(90.0 / 1200.0) + grace, 0.001, "closed while a slowed-down click may still sound");
}

TEST_F(SoundEngineTest, TellsTheOutputItIsSilentAShortTailAfterTheLastSoundAndWakesItForTheNext) {
    constexpr TimeInterval tail = SoundEngine::kSilentTail;
    const auto expectSilentAfter = [&](TimeInterval seconds, const char* what) {
        clock.advance(seconds - 0.005);
        engine->waitUntilIdle();
        EXPECT_TRUE(fake->active()) << "told silent too early " << what;
        clock.advance(0.01);
        engine->waitUntilIdle();
        EXPECT_FALSE(fake->active()) << "still active after " << what;
        EXPECT_TRUE(fake->isOpen()) << "silence is not idleness: the device stays open";
    };
    startEngine();
    EXPECT_TRUE(fake->active());
    engine->play(click, 1.0, 0.0, 0.0); // 0.1 s long
    EXPECT_EQ(pull(4800), std::vector<float>(9600, 0.5f));
    expectSilentAfter(0.1 + tail, "a click");

    // The next sound wakes the output, already mixed when it pulls again.
    engine->play(click, 0.5, 0.0, 0.0);
    engine->waitUntilIdle();
    EXPECT_TRUE(fake->active());
    EXPECT_EQ(pull(4800), std::vector<float>(9600, 0.25f));
    expectSilentAfter(0.1 + tail, "the second click");

    // A loop keeps it active however long it plays; its fade-out ends it.
    engine->startLoop(loop, 1.0);
    engine->waitUntilIdle();
    EXPECT_TRUE(fake->active());
    clock.advance(10 * SoundEngine::kIdleGrace);
    engine->waitUntilIdle();
    EXPECT_TRUE(fake->active());
    engine->stopLoop();
    engine->waitUntilIdle();
    pull(4800); // the fade-out
    expectSilentAfter(0.048 + tail, "the loop's fade-out");
}

TEST_F(SoundEngineTest, KeepsTheOutputActiveWhileASoundItStartedLateStillSounds) {
    startEngine();
    engine->play(click, 1.0, 0.0, 0.0); // 0.1 s long
    engine->waitUntilIdle();
    // The output fell behind: a quarter of the click is out when its tail is over.
    EXPECT_EQ(pull(1200), std::vector<float>(2400, 0.5f));
    clock.advance(0.1 + SoundEngine::kSilentTail + 0.05);
    engine->waitUntilIdle();
    EXPECT_TRUE(fake->active()) << "told silent while the click still sounded";
    EXPECT_EQ(pull(3600), std::vector<float>(7200, 0.5f)) << "the rest of the click";
    engine->waitUntilIdle();
    EXPECT_FALSE(fake->active()) << "still active after the click ended";
}

TEST_F(SoundEngineTest, KeepsTheDeviceOpenWhileTheLoopPlays) {
    startEngine();
    engine->startLoop(loop, 1.0);
    engine->waitUntilIdle(); // started before the time passes
    clock.advance(10 * SoundEngine::kIdleGrace);
    EXPECT_EQ(pull(8)[0], 0.25f);
    EXPECT_TRUE(fake->isOpen());

    engine->stopLoop();
    engine->waitUntilIdle(); // stopped at this time
    // The fade-out takes 48 ms, then the grace period runs.
    expectClosesAfter(SoundEngine::kIdleGrace + 0.025, 0.025, "closed during the loop's fade-out and the grace after it");
    EXPECT_EQ(fake->openCount(), 1);
}

TEST_F(SoundEngineTest, DeviceClosedForIdlenessIsNotReopenedByItself) {
    startEngine();
    clock.advance(SoundEngine::kIdleGrace);
    engine->waitUntilIdle();
    ASSERT_FALSE(fake->isOpen());
    engine->preload({click});
    engine->stopLoop();
    engine->removeTap();
    engine->waitUntilIdle();
    EXPECT_FALSE(fake->isOpen());
    EXPECT_EQ(fake->openCount(), 1);
}

// An output whose state the test may watch from its own thread while the engine's thread works.
class WatchedOutput final : public AudioOutput {
public:
    Availability available() const override { return Availability::yes(); }
    AudioOpenResult open(int, Render) override {
        std::lock_guard guard(lock_);
        open_ = true;
        ++opens_;
        return AudioOpenResult::opened();
    }
    void close() override {
        std::lock_guard guard(lock_);
        if (open_) ++closes_;
        open_ = false;
        changed_.notify_all();
    }
    bool isOpen() const override {
        std::lock_guard guard(lock_);
        return open_;
    }
    bool waitForCloses(int count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 5s, [&] { return closes_ >= count; });
    }
    int opens() const {
        std::lock_guard guard(lock_);
        return opens_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    int opens_ = 0;
    int closes_ = 0;
};

// Nobody calls in after the last sound: the engine's thread wakes up by itself to close.
TEST(SoundEngineIdleTest, ClosesTheIdleDeviceWithoutBeingCalled) {
    auto output = std::make_unique<WatchedOutput>();
    WatchedOutput* watched = output.get();
    SoundEngine engine(std::move(output), 1, Clock::system(), &FfmpegDecoder::decode, 0.02);
    engine.start();
    ASSERT_TRUE(watched->waitForCloses(1));
    EXPECT_FALSE(watched->isOpen());
    EXPECT_EQ(watched->opens(), 1);
}

class TapRecorder {
public:
    SoundEngine::TapHandler handler() {
        return [this](const TapBuffer& buffer, const AudioTime& time) {
            std::lock_guard guard(lock_);
            frames.push_back(buffer.frames);
            times.push_back(time);
            samples.insert(samples.end(), buffer.samples, buffer.samples + buffer.frames * buffer.channels);
        };
    }
    bool waitForBlocks(std::size_t count) {
        for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
            if (blocks() >= count) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    std::size_t blocks() {
        std::lock_guard guard(lock_);
        return frames.size();
    }

    std::mutex lock_;
    std::vector<int> frames;
    std::vector<AudioTime> times;
    std::vector<float> samples;
};

TEST_F(SoundEngineTest, TapReceivesTheMixInBlocksOf1024Frames) {
    TapRecorder early, tap, second;
    engine->installTap(early.handler()); // before start: nothing to tap
    startEngine();
    engine->installTap(tap.handler());
    engine->installTap(second.handler()); // one tap at a time
    engine->play(click, 0.5, 0.5, 0.0);

    std::vector<float> mixed = pull(1000); // rendered at uptime 1000
    clock.advance(0.5);
    for (int i = 0; i < 2; ++i) {
        const auto more = pull(1000);
        mixed.insert(mixed.end(), more.begin(), more.end());
    }
    ASSERT_TRUE(tap.waitForBlocks(2));
    engine->removeTap();
    engine->waitUntilIdle();
    pull(2048);
    std::this_thread::sleep_for(30ms); // a tap still installed would get more blocks by now

    std::lock_guard guard(tap.lock_);
    EXPECT_EQ(tap.frames, (std::vector<int>{1024, 1024}));
    EXPECT_EQ(tap.samples, std::vector<float>(mixed.begin(), mixed.begin() + 2 * 2048));
    EXPECT_EQ(tap.samples[1], 0.25f);
    EXPECT_EQ(tap.samples[0], 0.125f);
    ASSERT_EQ(tap.times.size(), 2u);
    EXPECT_EQ(tap.times[0], (AudioTime{1000.0, 0}));
    EXPECT_EQ(tap.times[1].sampleTime, 1024);
    EXPECT_DOUBLE_EQ(tap.times[1].hostTime, 1000.5 + 24.0 / 48000.0); // 24 frames into the second pull
    EXPECT_EQ(early.blocks(), 0u);
    EXPECT_EQ(second.blocks(), 0u);
}

// A stream that plays may hold more mix than a click can wait for: a play while it plays asks it
// to take back what it holds from where the device takes its next frames, and the frames it
// takes back come again with the new sound from their first frame, over what they held (which
// goes on unchanged). Waking from a rest and recording ask for nothing.
TEST_F(SoundEngineTest, APlayWhileTheOutputPlaysIsPlacedInWhatItHoldsOverWhatSoundedBefore) {
    const auto level = [](std::size_t frames, float value) { return std::vector<float>(2 * frames, value); };
    const auto joined = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    startEngine();
    engine->play(click, 1.0, 0.0, 0.0); // 0.5 for 4800 frames
    const std::vector<float> first = pull(1000);
    const int remixes = fake->remixCount();
    engine->play(click, 0.5, 0.0, 0.0); // 0.25 for 4800 frames
    engine->waitUntilIdle();
    EXPECT_EQ(fake->remixCount(), remixes + 1);
    EXPECT_EQ(fake->remixFrom(), AudioOutput::RemixFrom::nextTaken);

    // The device takes back 600 of the 1000 frames: the second click starts at frame 400, and
    // the first goes on as it was, ending at frame 4800; the second ends at 5200.
    ASSERT_EQ(fake->takeBack(600), 600);
    std::vector<float> placed = pull(1000);
    placed = joined(placed, pull(4000));
    EXPECT_EQ(first, level(1000, 0.5f));
    EXPECT_EQ(placed, joined(joined(level(3400 + 1000, 0.75f), level(400, 0.25f)), level(200, 0.0f)));

    // Taken back with nothing new, the frames come again as they were, as far back as they are
    // kept.
    const std::vector<float> given = joined(std::vector<float>(first.begin(), first.begin() + 800), placed);
    ASSERT_EQ(fake->takeBack(100000), 5400);
    EXPECT_EQ(pull(5400), given);

    // After a rest the waking stream starts with the sound: no remix. Nor while recording.
    clock.advance(1.0);
    engine->waitUntilIdle();
    ASSERT_FALSE(fake->active());
    engine->play(click, 1.0, 0.0, 0.0);
    engine->waitUntilIdle();
    EXPECT_EQ(fake->remixCount(), remixes + 1);
    // While recording the output keeps no long buffer either, so the click is not left behind one.
    EXPECT_TRUE(fake->longBufferAllowed());
    TapRecorder tap;
    engine->installTap(tap.handler());
    engine->play(click, 1.0, 0.0, 0.0);
    engine->waitUntilIdle();
    EXPECT_EQ(fake->remixCount(), remixes + 1) << "a remix while recording";
    EXPECT_FALSE(fake->longBufferAllowed());
    engine->removeTap();
    engine->waitUntilIdle();
    EXPECT_TRUE(fake->longBufferAllowed());
}

// A recording needs the mix without gaps: the tap opens the idle device and keeps it open.
TEST_F(SoundEngineTest, TapOpensTheIdleDeviceAndKeepsItOpenUntilRemoved) {
    startEngine();
    clock.advance(SoundEngine::kIdleGrace);
    engine->waitUntilIdle();
    ASSERT_FALSE(fake->isOpen());

    TapRecorder tap;
    engine->installTap(tap.handler());
    engine->waitUntilIdle();
    EXPECT_TRUE(fake->isOpen());
    clock.advance(10 * SoundEngine::kIdleGrace);
    engine->play(click, 1.0, 0.0, 0.0);
    const auto mixed = pull(1024);
    EXPECT_TRUE(fake->isOpen());
    ASSERT_TRUE(tap.waitForBlocks(1));
    {
        std::lock_guard guard(tap.lock_);
        EXPECT_EQ(tap.samples, mixed);
    }

    clock.advance(1.0); // the click is over
    engine->removeTap();
    engine->waitUntilIdle(); // removed at this time
    expectClosesAfter(SoundEngine::kIdleGrace, 0.01, "the grace period started before the tap was removed");
    EXPECT_EQ(fake->openCount(), 2);
}

} // namespace
} // namespace tocka
