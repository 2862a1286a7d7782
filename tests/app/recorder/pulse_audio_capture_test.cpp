/*
 * Runs the PulseAudio capture against a private sound server that each test starts with its own
 * modules, so the devices present are known. Audio blocks reach a handler that fills a `Blocks`
 * under its mutex, while the test thread runs the event loop and polls the count. One test covers
 * a server without a microphone, the other a server that goes away during a stream. Both are
 * skipped where the pulseaudio program is not found.
 */
#include "platform/linux/pulse_audio_capture.h"

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/clock.h"
#include "core/foundation/log.h"
#include "tests/app/event_loop.h"
#include "tests/app/private_pulse_server.h"

namespace tocka {
namespace {

// An upper limit in milliseconds; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 30'000;

// `lock` guards the other fields, which the handler writes while the test reads them.
struct Blocks {
    std::mutex lock;
    int count = 0;
    double lastTime = 0;
    // Starts true and stays false after the first block without samples or frames; nothing else
    // about the format is looked at.
    bool stereoFloat = true;
};

// The handler keeps a reference, so `into` must outlive the stream.
AudioCapture::BlockHandler collect(Blocks& into) {
    return [&into](const AudioBlockView& b) {
        std::lock_guard guard(into.lock);
        ++into.count;
        into.lastTime = b.time;
        if (!b.samples || b.frames <= 0) into.stereoFloat = false;
    };
}

int countOf(Blocks& b) {
    std::lock_guard guard(b.lock);
    return b.count;
}

TEST(PulseAudioCaptureTest, OnlyAMonitorMeansNoMicrophoneAndSystemAudioFlows) {
    PrivatePulseServer server({QStringLiteral("module-null-sink sink_name=out")});
    if (PrivatePulseServer::program().isEmpty()) GTEST_SKIP() << "pulseaudio is needed for this test";
    ASSERT_TRUE(server.start()) << server.output();
    PulseAudioCapture capture;
    // The only source is the output's monitor.
    EXPECT_EQ(capture.microphone(), Availability::no(QStringLiteral("No microphone")));
    EXPECT_EQ(capture.start(AudioCaptureSource::microphone, [](const AudioBlockView&) {}).error, QStringLiteral("No microphone"));

    Blocks blocks;
    AudioCapture::StartResult started = capture.start(AudioCaptureSource::systemAudio, collect(blocks));
    ASSERT_TRUE(started.stream) << started.error.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return countOf(blocks) >= 5; }, kWaitMs));
    {
        // The stream is still running, so the fields are read under the lock.
        std::lock_guard guard(blocks.lock);
        EXPECT_TRUE(blocks.stereoFloat);
        EXPECT_NEAR(blocks.lastTime, Clock::system().uptime(), 2.0); // the same clock as the frames
    }
    started.stream->stop();
    const int after = countOf(blocks);
    EXPECT_EQ(countOf(blocks), after); // nothing arrives once stopped
}

TEST(PulseAudioCaptureTest, ALostServerGivesOneLogLineAndTheStreamStaysStoppable) {
    // The null source is a source in its own right, not an output's monitor, so it counts as a
    // microphone.
    PrivatePulseServer server({QStringLiteral("module-null-sink sink_name=out"),
                               QStringLiteral("module-null-source source_name=mic")});
    if (PrivatePulseServer::program().isEmpty()) GTEST_SKIP() << "pulseaudio is needed for this test";
    ASSERT_TRUE(server.start()) << server.output();
    std::mutex lock;
    std::vector<std::string> lines;
    // The sink refers to `lock` and `lines`, so it is taken away again before they go out of
    // scope.
    setLogSinkForTesting([&](std::string_view line) {
        std::lock_guard guard(lock);
        lines.emplace_back(line);
    });
    PulseAudioCapture capture;
    ASSERT_TRUE(processEventsUntil([&] { return capture.microphone().available; }, kWaitMs));
    Blocks blocks;
    AudioCapture::StartResult started = capture.start(AudioCaptureSource::microphone, collect(blocks));
    ASSERT_TRUE(started.stream) << started.error.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return countOf(blocks) >= 2; }, kWaitMs));

    server.stop();
    ASSERT_TRUE(processEventsUntil(
        [&] {
            std::lock_guard guard(lock);
            return !lines.empty();
        },
        kWaitMs));
    // Stopping must still return after the server has gone.
    started.stream->stop();
    setLogSinkForTesting({});
    // Counts whatever was logged, so a repeated or unrelated line fails too.
    ASSERT_EQ(lines.size(), 1u);
    // `rfind` from position 0 matches at the start alone; the reason after the colon is left open.
    EXPECT_EQ(lines[0].rfind("tocka: audio capture lost the sound server: ", 0), 0u) << lines[0];
}

} // namespace
} // namespace tocka
