// The libpulse output against a private PulseAudio server (a float 48 kHz stereo null sink,
// recorded through its monitor) that the tests start themselves; skipped where pulseaudio, parec
// or pactl is not installed. Also the choice of output when no server answers.

#include "platform/linux/pulse_audio_output.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/sound/sound_engine.h"
#include "core/foundation/log.h"
#include "core/sound/mixer.h"
#include "platform/linux/default_audio_output.h"
#include "tests/app/event_loop.h"
#include "tests/app/private_pulse_server.h"
#include "tests/app/scoped_env.h"
#include "tests/app/sound/test_wav.h"

namespace tocka {
namespace {

// Generous: a busy machine may take seconds to start the server or to connect.
constexpr int kWaitMs = 30'000;

bool eventually(const std::function<bool()>& test) { return processEventsUntil(test, kWaitMs); }

TEST(DefaultAudioOutputTest, WithoutASoundServerItPlaysThroughTheFallbackAndSaysSoOnce) {
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/tocka-test/native");
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy"); // pulls at the device's pace without hardware
    std::vector<std::string> lines;
    setLogSinkForTesting([&](std::string_view line) { lines.emplace_back(line); });
    {
        DefaultAudioOutput output;
        EXPECT_TRUE(output.available());
        for (int round = 0; round < 2; ++round) {
            const AudioOpenResult opened = output.open(128, [](float* out, int frames) {
                std::fill(out, out + frames * AudioOutput::kChannels, 0.0f);
            });
            ASSERT_TRUE(opened.ok) << opened.error.toStdString();
            EXPECT_TRUE(output.isOpen());
            EXPECT_TRUE(output.usingFallback());
            output.setActive(false); // the fallback keeps pulling: nothing to do, nothing breaks
            output.setActive(true);
        }
        output.close();
        EXPECT_FALSE(output.isOpen());
    }
    setLogSinkForTesting({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no sound server answered"), std::string::npos) << lines[0];
}

class PulseOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        parec_ = QStandardPaths::findExecutable(QStringLiteral("parec"));
        pactl_ = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        if (PrivatePulseServer::program().isEmpty() || parec_.isEmpty() || pactl_.isEmpty())
            GTEST_SKIP() << "pulseaudio, parec and pactl are needed for this test";
        startServer();
        click_ = server_.filePath(QStringLiteral("click.wav")).toStdString();
        testing::writeWav(click_, {48000, 1, kClickFrames, [](std::size_t frame, int) { return clickSample(frame); }});
        tone_ = server_.filePath(QStringLiteral("tone.wav")).toStdString();
        testing::writeWav(tone_, {48000, 1, kToneFrames, [](std::size_t frame, int) { return toneSample(frame); }});
    }
    void startServer() { ASSERT_TRUE(server_.start()) << server_.output(); }
    void stopServer() { server_.stop(); }
    void TearDown() override {
        if (recorder_.state() != QProcess::NotRunning) {
            recorder_.terminate();
            if (!recorder_.waitForFinished(3000)) recorder_.kill();
            recorder_.waitForFinished(3000);
        }
        server_.stop();
    }
    QString pactl(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.start(pactl_, args);
        p.waitForFinished(kWaitMs);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // What the server says of our playback stream: "yes", "no", or empty without one.
    QString corked() {
        const QString listing = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
        const qsizetype at = listing.indexOf(QStringLiteral("Corked: "));
        if (at < 0) return {};
        return listing.mid(at + 8, listing.indexOf(QLatin1Char('\n'), at) - at - 8).trimmed();
    }
    // The null sink sleeps for its configured latency, two seconds while nothing plays, and only
    // takes a new stream's smaller latency when it next wakes: a short stretch of silence played
    // by another program wakes it.
    void wakeTheSink() {
        const QString zeros = server_.filePath(QStringLiteral("zeros.raw"));
        QFile file(zeros);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(48000 / 5 * 8, '\0'));
        file.close();
        QProcess pacat;
        pacat.setStandardInputFile(zeros);
        pacat.start(QStandardPaths::findExecutable(QStringLiteral("pacat")),
                    {QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=2")});
        ASSERT_TRUE(pacat.waitForFinished(kWaitMs));
    }
    // Records the null sink's monitor, raw float stereo at 48 kHz, into `recording_`.
    void startRecording(int latencyMs = 10) {
        recording_ = server_.filePath(QStringLiteral("recorded.raw"));
        recorder_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        recorder_.setStandardOutputFile(recording_);
        recorder_.start(parec_, {QStringLiteral("-d"), QStringLiteral("out.monitor"), QStringLiteral("--format=float32le"),
                                 QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=%1").arg(latencyMs)});
        ASSERT_TRUE(recorder_.waitForStarted());
        ASSERT_TRUE(eventually([&] {
            return !pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}).trimmed().isEmpty();
        }));
    }
    std::vector<float> stopRecording() {
        recorder_.terminate();
        recorder_.waitForFinished(kWaitMs);
        return recordedSoFar();
    }
    // What the recorder has written so far.
    std::vector<float> recordedSoFar() const {
        QFile file(recording_);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }
    std::unique_ptr<SoundEngine> makeEngine() {
        auto output = std::make_unique<PulseAudioOutput>();
        output_ = output.get();
        return std::make_unique<SoundEngine>(std::move(output), 1);
    }
    // An engine on the libpulse output with `sound` loaded, once a short silence played by
    // another program has woken the sink.
    std::unique_ptr<SoundEngine> engineWith(const std::string& sound) {
        auto engine = makeEngine();
        engine->start();
        engine->preload({sound});
        engine->waitUntilIdle();
        wakeTheSink();
        return engine;
    }

    // Waits until the stream is corked, here and on the server.
    bool corkedEverywhere() {
        return eventually([&] { return output_->isCorked() && corked() == QStringLiteral("yes"); });
    }
    // The left channel's sounding stretches, split where a tenth of a second is silent.
    static std::vector<std::vector<float>> burstsIn(const std::vector<float>& recorded) {
        std::vector<std::vector<float>> bursts;
        std::size_t quiet = 4800;
        for (std::size_t i = 0; i + 1 < recorded.size(); i += 2) {
            if (std::fabs(recorded[i]) <= 0.001f) {
                ++quiet;
                continue;
            }
            if (quiet >= 4800) bursts.emplace_back();
            quiet = 0;
            bursts.back().push_back(recorded[i]);
        }
        return bursts;
    }
    // The left channel's samples where anything sounds.
    static std::vector<float> heardIn(const std::vector<float>& recorded) {
        std::vector<float> heard;
        for (const std::vector<float>& burst : burstsIn(recorded)) heard.insert(heard.end(), burst.begin(), burst.end());
        return heard;
    }

    // A render that gives every frame its place: 0.25 + frame / 2^20 on both channels, negative
    // once `changed` is set; exact in a float for the first 4 million frames. `position` is the
    // next frame it gives; a step back moves it.
    struct PlacedFrames {
        std::atomic<std::int64_t> position{0};
        std::atomic<bool> changed{false};
        std::atomic<int> steppedBack{0};
        AudioOutput::Render render() {
            return [this](float* out, int frames) {
                std::int64_t at = position.load();
                const float sign = changed.load() ? -1.0f : 1.0f;
                for (int i = 0; i < frames; ++i, ++at)
                    out[2 * i] = out[2 * i + 1] = sign * (0.25f + static_cast<float>(at) / 1048576.0f);
                position.store(at);
            };
        }
        AudioOutput::StepBack stepBack() {
            return [this](int frames) {
                position.fetch_sub(frames);
                steppedBack.store(frames);
                return frames;
            };
        }
        static long frameOf(float sample) { return std::lround((std::fabs(sample) - 0.25) * 1048576.0); }
        // How many frames of the recording are from before the change, or after it.
        static std::size_t framesWhere(const std::vector<float>& recorded, bool after) {
            std::size_t n = 0;
            for (std::size_t i = 0; i < recorded.size(); i += 2) n += after ? recorded[i] < -0.2f : recorded[i] > 0.2f;
            return n;
        }
    };

    static constexpr std::size_t kClickFrames = 4800;
    static constexpr std::size_t kToneFrames = 96000;
    // Rising ramps, every frame's value known: a click of 0.1 s, a tone of 2 s.
    static double clickSample(std::size_t frame) { return 0.25 + 0.25 * static_cast<double>(frame) / kClickFrames; }
    static double toneSample(std::size_t frame) { return 0.25 + 0.25 * static_cast<double>(frame) / kToneFrames; }
    static double toneFrameOf(float sample) { return (sample - 0.25) / 0.25 * kToneFrames; }
    PrivatePulseServer server_{{QStringLiteral("module-null-sink sink_name=out format=float32le rate=48000 channels=2")}};
    QString parec_, pactl_, recording_;
    QProcess recorder_;
    std::string click_, tone_;
    PulseAudioOutput* output_ = nullptr;
};

TEST_F(PulseOutputTest, CorksInSilenceAndAClickAtUncorkIsPlayedWhole) {
    startRecording();
    auto engine = engineWith(click_);
    ASSERT_TRUE(output_->isOpen());
    EXPECT_GT(output_->grantedPeriodFrames(), 0);
    // Nothing sounds: a short tail after opening the stream is corked, on the server too.
    ASSERT_TRUE(corkedEverywhere()) << corked().toStdString();

    engine->play(click_, 1.0, 0.0, 0.0);
    engine->waitUntilIdle();
    EXPECT_FALSE(output_->isCorked());
    // Corked again once the click and its tail are over; the stream stays open.
    EXPECT_TRUE(corkedEverywhere());
    EXPECT_TRUE(output_->isOpen());

    // In the recording the click starts at its full level and lasts its whole length: its
    // samples rise steadily from the first to the last, so a cut at either end shows.
    const std::vector<float> recorded = stopRecording();
    const std::vector<float> heard = heardIn(recorded);
    ASSERT_FALSE(heard.empty()) << "the click was not heard; recorded frames: " << recorded.size() / 2;
    // Its first 5 ms (the block written as the stream wakes) arrive whole; later, a machine too
    // busy to keep a 5 ms buffer filled may skip a few frames (the server does not wait for late
    // data), never add any, at the end as anywhere (up to 20 ms on a heavily loaded machine).
    // Corking after the tail cuts nothing more.
    constexpr std::size_t kOnsetFrames = 240;
    ASSERT_GE(heard.size(), kOnsetFrames);
    EXPECT_LE(heard.size(), kClickFrames);
    for (std::size_t i = 0; i < kOnsetFrames; ++i)
        ASSERT_NEAR(heard[i], clickSample(i), 3e-5) << "the click's start was cut or faded at frame " << i;
    EXPECT_GE(heard.back(), clickSample(kClickFrames - 960)) << "the click's end was cut";
}

TEST_F(PulseOutputTest, ClicksAfterRestsOnASinkNothingElseHoldsAwakeAreHeardWhole) {
    // Recorded with a long buffer, nothing holds the null sink awake: between the clicks it
    // sleeps for as long as the corked stream lets it, and the server cannot make it take back
    // what it mixed ahead by then. A stream that rested on a long buffer had the clicks after
    // the rests cut or unheard.
    startRecording(1000);
    auto engine = engineWith(click_);
    ASSERT_TRUE(corkedEverywhere());
    for (int rest = 0; rest < 3; ++rest) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the rest itself
        engine->play(click_, 1.0, 0.0, 0.0);
        engine->waitUntilIdle();
        ASSERT_TRUE(corkedEverywhere());
    }
    // A recorder with a long buffer gets the sound in big pieces: wait until the last click and a
    // tenth of a second after it are in.
    EXPECT_TRUE(eventually([&] {
        const std::vector<float> recorded = recordedSoFar();
        const std::vector<std::vector<float>> bursts = burstsIn(recorded);
        if (bursts.size() < 3) return false;
        std::size_t quiet = 0;
        for (std::size_t i = recorded.size(); i >= 2 && std::fabs(recorded[i - 2]) <= 0.001f; i -= 2) ++quiet;
        return quiet >= 4800;
    }));

    const std::vector<std::vector<float>> clicks = burstsIn(stopRecording());
    ASSERT_EQ(clicks.size(), 3u);
    for (const std::vector<float>& heard : clicks) {
        ASSERT_GE(heard.size(), kClickFrames - 960) << "a click was cut short";
        for (std::size_t i = 0; i < 240; ++i)
            ASSERT_NEAR(heard[i], clickSample(i), 3e-5) << "a click's start was cut at frame " << i;
    }
}

TEST_F(PulseOutputTest, WakingAgainWhileTheLastWakeIsUnansweredEndsUncorkedAndPlaying) {
    PulseAudioOutput output;
    output_ = &output;
    std::atomic<long> rendered{0};
    ASSERT_TRUE(output.open(128, [&](float* out, int frames) {
                          std::fill(out, out + frames * AudioOutput::kChannels, 0.0f);
                          rendered += frames;
                      }).ok);
    output.setActive(false);
    ASSERT_TRUE(corkedEverywhere());
    // Clicks that come while the server has not yet answered the wake before: each wake and cork
    // is asked for at once, the answers come later and in order.
    for (int i = 0; i < 3; ++i) {
        output.setActive(true);
        output.setActive(false);
    }
    output.setActive(true);
    const long before = rendered.load();
    EXPECT_TRUE(eventually([&] { return corked() == QStringLiteral("no") && !output.isCorked(); }))
        << corked().toStdString();
    // The server keeps asking for sound: a tenth of a second of it has been mixed.
    EXPECT_TRUE(eventually([&] { return rendered.load() - before > AudioOutput::kSampleRate / 10; }));
    output.setActive(false);
    EXPECT_TRUE(corkedEverywhere());
}

// While the stream sounds the sink runs at 10 ms (the most a click placed where the sink takes
// its next frames may wait; it wakes a hundred times a second, not the two thousand of its
// floor), after opening as after each wake from a rest; resting, the corked stream holds it at
// less than that but well above its floor.
TEST_F(PulseOutputTest, WhileSoundingTheSinkRunsAtTenMillisecondsAfterOpeningAndAfterEachWake) {
    // The sink's latency as the server configured it for its streams, in microseconds.
    const auto configuredUsec = [&] {
        const QString listing = pactl({QStringLiteral("list"), QStringLiteral("sinks")});
        const qsizetype at = listing.indexOf(QStringLiteral("configured "));
        if (at < 0) return -1;
        const qsizetype from = at + 11;
        return listing.mid(from, listing.indexOf(QLatin1Char(' '), from) - from).toInt();
    };
    PulseAudioOutput output;
    output_ = &output;
    ASSERT_TRUE(output.open(128, [](float* out, int frames) { std::fill(out, out + frames * AudioOutput::kChannels, 0.0f); }).ok);
    const auto sounding = [&] {
        const int usec = configuredUsec();
        return usec >= 9'000 && usec <= 10'000;
    };
    EXPECT_TRUE(eventually(sounding)) << "after opening: configured " << configuredUsec() << " usec";
    for (int rest = 0; rest < 2; ++rest) {
        output.setActive(false);
        ASSERT_TRUE(corkedEverywhere());
        EXPECT_TRUE(eventually([&] { return configuredUsec() >= 2'000 && configuredUsec() < 9'000; }))
            << "resting: configured " << configuredUsec() << " usec";
        output.setActive(true);
        EXPECT_TRUE(eventually([&] { return corked() == QStringLiteral("no") && sounding(); }))
            << "after a wake: configured " << configuredUsec() << " usec";
    }
    // Not allowed (a tap records the mix), the playing stream goes back to the short buffer at
    // once, and takes the long one again when allowed.
    output.setLongBufferAllowed(false);
    EXPECT_TRUE(eventually([&] { return configuredUsec() >= 1'000 && configuredUsec() < 2'000; }))
        << "long buffer not allowed: configured " << configuredUsec() << " usec";
    output.setLongBufferAllowed(true);
    EXPECT_TRUE(eventually(sounding)) << "allowed again: configured " << configuredUsec() << " usec";
}

// With the long buffer a new sound is placed where the sink takes its next frames, not behind the
// whole buffer: the sink plays the new frames from where they were put, with nothing of the old
// after them.
TEST_F(PulseOutputTest, WhileSoundingANewSoundIsPlacedWhereTheSinkTakesNextNotBehindTheBuffer) {
    startRecording(100); // long enough not to lower the sink's latency itself
    wakeTheSink();
    PulseAudioOutput output;
    output_ = &output;
    PlacedFrames frames;
    ASSERT_TRUE(output.open(128, frames.render()).ok);
    ASSERT_TRUE(eventually([&] { return PlacedFrames::framesWhere(recordedSoFar(), false) >= 24'000; }));

    const std::int64_t heldEnd = frames.position.load();
    frames.changed.store(true);
    output.remix(frames.stepBack(), AudioOutput::RemixFrom::nextTaken);
    ASSERT_TRUE(eventually([&] { return PlacedFrames::framesWhere(recordedSoFar(), true) >= 4'800; }));
    const std::vector<float> recorded = stopRecording();

    // The stream held more than the sink's 10 ms beyond what the sink had taken, and went back
    // over it.
    const int steppedBack = frames.steppedBack.load();
    EXPECT_GT(steppedBack, 480);
    std::size_t first = 0;
    while (first < recorded.size() && !(recorded[first] < -0.2f)) first += 2;
    ASSERT_LT(first, recorded.size());
    const long firstNew = PlacedFrames::frameOf(recorded[first]);
    EXPECT_LE(firstNew, heldEnd - 480) << "held up to frame " << heldEnd;
    EXPECT_GE(firstNew, heldEnd - steppedBack - 64);
    for (std::size_t i = first; i < recorded.size(); i += 2)
        ASSERT_LT(recorded[i], 0.0f) << "an old frame was heard " << (i - first) / 2 << " frames after the first new one";
}

TEST_F(PulseOutputTest, ASoundThatWaitedForAStalledServerIsSkippedNotPlayedLate) {
    startRecording();
    auto engine = engineWith(tone_);
    ASSERT_TRUE(corkedEverywhere());

    // The server freezes just as a 2 s tone starts and comes back 0.8 s later.
    server_.pause();
    engine->play(tone_, 1.0, 0.0, 0.0);
    engine->waitUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(800)); // the stall itself
    server_.resume();
    ASSERT_TRUE(corkedEverywhere()); // the tone and its tail are over

    // What is heard is the tone from where it would be by then, never its start played late.
    const std::vector<float> heard = heardIn(stopRecording());
    ASSERT_FALSE(heard.empty()) << "nothing of the tone was heard";
    const double stallBoundFrames = kLateSoundSeconds * AudioOutput::kSampleRate;
    EXPECT_GT(toneFrameOf(heard.front()), stallBoundFrames) << "the tone started late instead of being skipped";
    EXPECT_GE(heard.back(), toneSample(kToneFrames - 960)) << "the rest of the tone was not played out";
}

// A stream with a long buffer (the focus ambience's) replaces, on a remix, what it holds from
// just ahead of what plays: the new sound is heard then, not after the buffer. Every frame says
// which frame of the stream it is and whether it was mixed before or after the change.
TEST_F(PulseOutputTest, ARemixReplacesWhatALongBufferHoldsFromJustAheadOfWhatPlays) {
    startRecording();
    wakeTheSink();
    PulseAudioOutput output(std::string("tocka focus"));
    output.setExtraBuffer(48'000);
    PlacedFrames frames;
    const AudioOpenResult opened = output.open(6'000, frames.render());
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    ASSERT_TRUE(eventually([&] { return PlacedFrames::framesWhere(recordedSoFar(), false) >= 72'000; }));

    const std::int64_t heldEnd = frames.position.load();
    QElapsedTimer sinceChange;
    sinceChange.start();
    frames.changed.store(true);
    output.remix(frames.stepBack(), AudioOutput::RemixFrom::aheadOfWhatPlays);
    ASSERT_TRUE(eventually([&] { return PlacedFrames::framesWhere(recordedSoFar(), true) > 0; }));
    RecordProperty("remix_heard_after_ms", std::to_string(sinceChange.elapsed()));
    ASSERT_TRUE(eventually([&] { return PlacedFrames::framesWhere(recordedSoFar(), true) >= 24'000; }));
    const std::vector<float> recorded = stopRecording();

    // The output went back over more than the sink's own half second.
    const int steppedBack = frames.steppedBack.load();
    EXPECT_GT(steppedBack, 24'000);
    std::size_t first = 0;
    while (first < recorded.size() && !(recorded[first] < -0.2f)) first += 2;
    ASSERT_LT(first, recorded.size());
    // The sink played the new frames from where they were put (or a little later, where a busy
    // server answered late), at least half a second before the end of what it held at the
    // change, and nothing of the old sound after them.
    const long firstNew = PlacedFrames::frameOf(recorded[first]);
    EXPECT_LE(firstNew, heldEnd - 24'000) << "held up to frame " << heldEnd;
    EXPECT_GE(firstNew, heldEnd - steppedBack - 64);
    for (std::size_t i = first; i < recorded.size(); i += 2)
        ASSERT_LT(recorded[i], 0.0f) << "an old frame was heard " << (i - first) / 2 << " frames after the first new one";
}

TEST_F(PulseOutputTest, AServerStartedAgainPlaysTheNextClick) {
    auto engine = makeEngine();
    engine->start();
    engine->waitUntilIdle();
    ASSERT_TRUE(output_->isOpen());

    stopServer();
    ASSERT_TRUE(eventually([&] { return !output_->isOpen(); }));
    startServer();
    // Whether the engine's own reopening found the server or not, the next click opens it.
    ASSERT_TRUE(eventually([&] {
        engine->play(click_, 1.0, 0.0, 0.0);
        engine->waitUntilIdle();
        return output_->isOpen();
    }));
    EXPECT_EQ(corked(), QStringLiteral("no"));
}

} // namespace
} // namespace tocka
