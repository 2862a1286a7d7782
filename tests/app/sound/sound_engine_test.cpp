#include "app/sound/sound_engine.h"

#include <chrono>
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

} // namespace
} // namespace tocka
