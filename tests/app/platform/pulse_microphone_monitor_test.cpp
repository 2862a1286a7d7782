// The microphone monitor against a private PulseAudio server (null sink, null source "mic") that
// the test starts itself; skipped where no pulseaudio program is installed.

#include "platform/linux/pulse_microphone_monitor.h"

#include <chrono>
#include <cstdlib>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pulse/pulseaudio.h>

#include <gtest/gtest.h>

#include "tests/app/private_pulse_server.h"
#include "tests/app/scoped_env.h"

#include "tests/app/event_loop.h"

namespace tocka {
namespace {

using namespace std::chrono_literals;


// Generous: a busy machine may take seconds to start the server or to let the monitor connect.
constexpr int kWaitMs = 30'000;

// Returns true as soon as the condition holds, or false once kWaitMs has passed. Server, recorder
// and monitor change state independently of the test, so a single check right after an action
// could be too early.
bool eventually(const std::function<bool()>& test) { return processEventsUntil(test, kWaitMs); }

TEST(PulseMicrophoneMonitor, WithoutASoundServerItIsUnavailableAndFree) {
    // Set before the monitor is built and undone after it is destroyed, so the monitor never sees
    // another address.
    ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/tocka-test/native");
    PulseMicrophoneMonitor monitor;
    const auto started = std::chrono::steady_clock::now();
    const Availability a = monitor.available();
    EXPECT_FALSE(a.available);
    EXPECT_FALSE(a.reason.isEmpty());
    EXPECT_FALSE(monitor.defaultMicrophoneInUse());
    // The limit covers both queries above: neither may sit waiting for a server that does not
    // answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

class PulseServerTest : public testing::Test {
protected:
    // A skip here leaves out the test body but TearDown still runs, so it must cope with a server
    // and a recorder that were never started.
    void SetUp() override {
        parec_ = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (PrivatePulseServer::program().isEmpty() || parec_.isEmpty())
            GTEST_SKIP() << "pulseaudio and parec are needed for this test";
        ASSERT_TRUE(server_.start()) << server_.output();
    }
    // A failed ASSERT returns from this function only; the calling test carries on and fails at
    // its next wait.
    void startServer() { ASSERT_TRUE(server_.start()) << server_.output(); }
    void TearDown() override {
        // The recorder is ended before its server is stopped: first by a polite request, then by
        // force if it has not gone within 3 seconds.
        if (recorder_.state() != QProcess::NotRunning) {
            recorder_.terminate();
            if (!recorder_.waitForFinished(3000)) recorder_.kill();
            recorder_.waitForFinished(3000);
        }
        server_.stop();
    }
    // Another program records from the default source.
    void startRecording() {
        recorder_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        // parec writes the recorded samples to standard output; discarding them keeps QProcess
        // from collecting them in memory.
        recorder_.setStandardOutputFile(QProcess::nullDevice());
        recorder_.start(parec_, {QStringLiteral("-d"), QStringLiteral("mic")});
        // This tells only that the process runs. Its stream reaches the server some time later,
        // which is why callers poll the monitor afterwards.
        ASSERT_TRUE(recorder_.waitForStarted());
    }

    PrivatePulseServer server_{{QStringLiteral("module-null-sink sink_name=out"),
                                QStringLiteral("module-null-source source_name=mic")}};
    QString parec_;
    QProcess recorder_;
};

TEST_F(PulseServerTest, AnotherProgramRecordingMakesTheMicrophoneBusy) {
    PulseMicrophoneMonitor monitor;
    ASSERT_TRUE(eventually([&] { return monitor.available().available; })) << monitor.available().reason.toStdString();
    EXPECT_FALSE(monitor.defaultMicrophoneInUse());

    startRecording();
    EXPECT_TRUE(eventually([&] { return monitor.defaultMicrophoneInUse(); }));

    recorder_.terminate();
    recorder_.waitForFinished(kWaitMs);
    EXPECT_TRUE(eventually([&] { return !monitor.defaultMicrophoneInUse(); }));
}

TEST_F(PulseServerTest, OurOwnRecordingDoesNotCount) {
    PulseMicrophoneMonitor monitor;
    ASSERT_TRUE(eventually([&] { return monitor.available().available; })) << monitor.available().reason.toStdString();

    // A recording stream of this process, as the screen recorder or dictation would open.
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "own recording");
    // A null server name means the default one, and NOAUTOSPAWN keeps the library from launching a
    // server if none answers.
    ASSERT_GE(pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr), 0);
    // Up to here the loop's thread is not running, so the context needs no lock. From now on each
    // call on the context or the stream is made with the loop locked.
    ASSERT_GE(pa_threaded_mainloop_start(loop), 0);
    auto contextState = [&] {
        pa_threaded_mainloop_lock(loop);
        const pa_context_state_t s = pa_context_get_state(context);
        pa_threaded_mainloop_unlock(loop);
        return s;
    };
    ASSERT_TRUE(eventually([&] { return contextState() == PA_CONTEXT_READY; }));
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
    pa_threaded_mainloop_lock(loop);
    pa_stream* stream = pa_stream_new(context, "own", &spec, nullptr);
    pa_stream_connect_record(stream, "mic", nullptr, PA_STREAM_NOFLAGS);
    pa_threaded_mainloop_unlock(loop);
    auto streamState = [&] {
        pa_threaded_mainloop_lock(loop);
        const pa_stream_state_t s = pa_stream_get_state(stream);
        pa_threaded_mainloop_unlock(loop);
        return s;
    };
    // Without this wait, a "not in use" answer below could simply mean that the stream does not
    // exist yet.
    ASSERT_TRUE(eventually([&] { return streamState() == PA_STREAM_READY; }));

    EXPECT_FALSE(monitor.defaultMicrophoneInUse());
    startRecording(); // another program joins
    // Our own stream is still open here, so the monitor has to tell the two recorders apart rather
    // than ignore the source altogether.
    EXPECT_TRUE(eventually([&] { return monitor.defaultMicrophoneInUse(); }));

    // Stream and context are released under the lock because the loop's thread still runs.
    // Stopping must happen unlocked: it waits for that thread, which needs the lock to finish.
    pa_threaded_mainloop_lock(loop);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

TEST_F(PulseServerTest, ALostServerIsConnectedToAgain) {
    PulseMicrophoneMonitor monitor;
    ASSERT_TRUE(eventually([&] { return monitor.available().available; })) << monitor.available().reason.toStdString();
    // The same monitor object lives through the stop and the restart, so it has to reconnect by
    // itself.
    server_.stop();
    EXPECT_TRUE(eventually([&] { return !monitor.available().available; }));
    EXPECT_FALSE(monitor.defaultMicrophoneInUse());

    startServer();
    EXPECT_TRUE(eventually([&] { return monitor.available().available; }));
    startRecording();
    // Being available again is not enough: recordings must also be noticed over the new
    // connection.
    EXPECT_TRUE(eventually([&] { return monitor.defaultMicrophoneInUse(); }));
}

} // namespace
} // namespace tocka
