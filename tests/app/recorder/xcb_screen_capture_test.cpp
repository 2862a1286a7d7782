/*
 * Checks XcbScreenCapture against a private Xvfb server by painting windows in one flat colour and
 * looking for that colour in stills, in streamed frames and finally in a recorded movie. The
 * windows are painted over one X connection and captured over another, so a test first repeats
 * grab() until the colour has arrived and only then checks anything that depends on it. Stream
 * callbacks share their results with the test under a mutex. The last test joins the real capture
 * to ScreenRecorder with fake audio and decodes frames from the file.
 */
#include "platform/linux/xcb_screen_capture.h"

#include <mutex>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/recorder/screen_recorder.h"
#include "core/foundation/clock.h"
#include "platform/fake/fake_audio_capture.h"
#include "tests/app/recorder/movie_reader.h"
#include "tests/app/event_loop.h"
#include "tests/app/plain_x_windows.h"
#include "tests/app/private_x_server.h"

namespace tocka {
namespace {

constexpr int kWaitMs = 30'000;

// Pixels of `image` that equal `rgb` (the x byte ignored).
int matching(const QImage& image, QRgb rgb) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xffffff) == (rgb & 0xffffff);
    return n;
}

// Each test has its own server. desktop_ is declared after server_, so it is destroyed first and
// its connection closes while the server still exists. conn_ and root_ are borrowed from desktop_
// and are valid only as long as it is.
class XcbScreenCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        if (PrivateXServer::program().isEmpty()) GTEST_SKIP() << "Xvfb is needed for this test";
        ASSERT_TRUE(server_.start()) << server_.output();
        // Built here and not as a plain member because the display has to come from a server that
        // is already running.
        desktop_.emplace(server_.display());
        ASSERT_TRUE(desktop_->connected());
        conn_ = desktop_->connection();
        root_ = desktop_->root();
    }

    xcb_window_t window(const QRect& rect, std::uint32_t colour) { return desktop_->window(rect, colour); }
    void repaint(xcb_window_t w, std::uint32_t colour) { desktop_->repaint(w, colour); }

    PrivateXServer server_;
    std::optional<PlainXWindows> desktop_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
};

TEST_F(XcbScreenCaptureTest, StillOfAWindowGivesItsPixelsAndThePointerWhenAsked) {
    XcbScreenCapture capture(server_.display());
    ASSERT_TRUE(capture.available()) << capture.available().reason.toStdString();
    window(QRect(200, 150, 120, 90), 0x1e50c8);
    // Lies wholly inside the window, which spans 200 to 320 across and 150 to 240 down, so every
    // one of the 100 * 70 = 7000 pixels must have its colour.
    const QRect area(210, 160, 100, 70);
    QImage still;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            auto got = capture.grab(area, false);
            if (!std::holds_alternative<QImage>(got)) return false;
            still = std::get<QImage>(got);
            return matching(still, 0x1e50c8) == area.width() * area.height();
        },
        kWaitMs));
    EXPECT_EQ(still.size(), area.size());

    // The pointer over the window is drawn in.
    xcb_warp_pointer(conn_, XCB_NONE, root_, 0, 0, 0, 0, 260, 195);
    // xcb keeps requests in a buffer; without the flush the pointer might never move and the wait
    // below would run out. The target (260, 195) is the middle of the area: 210 + 50 and 160 + 35.
    xcb_flush(conn_);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            auto got = capture.grab(area, true);
            // The size and shape of the pointer are not fixed, so it is enough that some pixels no
            // longer have the window's colour.
            return std::holds_alternative<QImage>(got) && matching(std::get<QImage>(got), 0x1e50c8) < area.width() * area.height();
        },
        kWaitMs));

    // Off the screen, or partly: a clear error, and the thread's kept connection reads on after it.
    for (const QRect& off : {QRect(700, 500, 200, 200), QRect(-5, 10, 20, 20)}) {
        // The first area ends at x = 900 on a screen 800 wide, and the second starts at x = -5, so
        // being partly visible is refused as well.
        const auto got = capture.grab(off, false);
        ASSERT_TRUE(std::holds_alternative<QString>(got));
        EXPECT_EQ(std::get<QString>(got), QStringLiteral("The area is not on the screen."));
        const auto again = capture.grab(area, false);
        ASSERT_TRUE(std::holds_alternative<QImage>(again));
        EXPECT_EQ(matching(std::get<QImage>(again), 0x1e50c8), area.width() * area.height());
    }
}

TEST_F(XcbScreenCaptureTest, StreamSendsAFrameAtOnceAndAnotherWhenTheAreaChanges) {
    const xcb_window_t w = window(QRect(300, 200, 160, 120), 0x20a040);
    const xcb_window_t elsewhere = window(QRect(0, 0, 50, 50), 0x000000);
    XcbScreenCapture capture(server_.display());
    ASSERT_TRUE(processEventsUntil(
        [&] {
            auto got = capture.grab(QRect(300, 200, 160, 120), false);
            return std::holds_alternative<QImage>(got) && matching(std::get<QImage>(got), 0x20a040) == 160 * 120;
        },
        kWaitMs));

    // Plain values copied out of the frame view, so that no check reads the view's memory after
    // the callback has returned.
    struct Seen {
        QRgb centre;
        double time;
        QSize size;
    };
    // Guards frames and ends, which the callbacks fill while the test reads them, possibly from
    // different threads.
    std::mutex lock;
    std::vector<Seen> frames;
    std::vector<QString> ends;
    ScreenCapture::StartResult started = capture.start(
        CaptureRequest{QRect(300, 200, 160, 120), {}, 30, false},
        [&](const CaptureFrameView& f) {
            // Rows are stepped in bytes, because bytesPerLine may be larger than width * 4; only
            // then is the row read as 32-bit pixels. For 160 x 120 this is row 60, column 80.
            const auto* row = reinterpret_cast<const std::uint32_t*>(f.bits + std::size_t(f.height / 2) * std::size_t(f.bytesPerLine));
            std::lock_guard guard(lock);
            frames.push_back({row[f.width / 2] & 0xffffff, f.time, QSize(f.width, f.height)});
        },
        [&](const QString& why) {
            std::lock_guard guard(lock);
            ends.push_back(why);
        });
    ASSERT_TRUE(started.stream) << started.error.toStdString();
    auto count = [&] {
        std::lock_guard guard(lock);
        return frames.size();
    };
    ASSERT_TRUE(processEventsUntil([&] { return count() >= 1; }, kWaitMs));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(frames[0].centre, 0x20a040u);
        EXPECT_EQ(frames[0].size, QSize(160, 120));
        EXPECT_NEAR(frames[0].time, Clock::system().uptime(), 10.0);
    }

    repaint(elsewhere, 0xffffff); // outside the area: no frame for that
    repaint(w, 0xc03020);
    // Waits for the new colour and not for a second frame, since a frame still showing the old
    // colour may come in between.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            std::lock_guard guard(lock);
            return !frames.empty() && frames.back().centre == 0xc03020u;
        },
        kWaitMs));
    // Stopped before the mutex is taken: if stop() waits for a running callback, and that callback
    // waits for the mutex, holding it here would block both for good.
    started.stream->stop();
    std::lock_guard guard(lock);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i].time, frames[i - 1].time);
    EXPECT_LE(frames.size(), 3u); // the first, the change, at most one more for the unrelated window's damage timing
    // A stop asked for by the caller is not reported as the stream ending.
    EXPECT_TRUE(ends.empty());
}

TEST_F(XcbScreenCaptureTest, AnAreaOffTheScreenOrAnUnknownOutputDoesNotStart) {
    XcbScreenCapture capture(server_.display());
    auto off = capture.start(CaptureRequest{QRect(700, 500, 200, 200), {}, 30, false}, [](const CaptureFrameView&) {},
                             [](const QString&) {});
    EXPECT_FALSE(off.stream);
    EXPECT_FALSE(off.error.isEmpty());
    // This area is on the screen, so the unknown output name is the only thing left to refuse.
    auto unknown = capture.start(CaptureRequest{QRect(0, 0, 100, 100), QStringLiteral("NOPE-9"), 30, false},
                                 [](const CaptureFrameView&) {}, [](const QString&) {});
    EXPECT_FALSE(unknown.stream);
    EXPECT_EQ(unknown.error, QStringLiteral("tocka could not find that display."));
}

TEST_F(XcbScreenCaptureTest, RecordingAnAreaGivesAMovieOfWhatWasOnScreen) {
    if (!MovieReader::toolsPresent()) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
    const xcb_window_t w = window(QRect(100, 100, 200, 150), 0x2060d0);
    XcbScreenCapture capture(server_.display());
    ASSERT_TRUE(processEventsUntil(
        [&] {
            auto got = capture.grab(QRect(100, 100, 200, 150), false);
            return std::holds_alternative<QImage>(got) && matching(std::get<QImage>(got), 0x2060d0) == 200 * 150;
        },
        kWaitMs));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeAudioCapture audio;
    RecordingOptions options;
    options.systemAudio = true;
    options.fps = 30;
    options.outputPath = dir.filePath(QStringLiteral("tocka screen.mov")).toStdString();
    // The recorder gets the system clock because the capture stamps its frames with that clock's
    // uptime; the length is the difference between the two, so they must share one time scale.
    ScreenRecorder recorder({capture, audio, {}, {}, Clock::system()}, ScreenInfo{QString(), QRect(0, 0, 800, 600)},
                            QRect(100, 100, 200, 150), options);
    std::optional<RecordingOutcome> outcome;
    QObject::connect(&recorder, &ScreenRecorder::finished, [&](const RecordingOutcome& o) { outcome = o; });
    ASSERT_EQ(recorder.start(), std::nullopt);
    // The repaint must wait for the first frame. Otherwise the movie could open with the second
    // colour and the check at time 0.0 would fail.
    ASSERT_TRUE(processEventsUntil([&] { return recorder.startSeconds().has_value(); }, kWaitMs));
    repaint(w, 0xe0a020);
    // Well past the change, so that a frame of it was surely taken.
    const double changedBy = Clock::system().uptime() + 0.5;
    processEventsUntil([&] { return Clock::system().uptime() > changedBy; }, kWaitMs);
    recorder.stop();
    ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }, kWaitMs));
    ASSERT_TRUE(std::holds_alternative<double>(outcome->result));
    const double duration = std::get<double>(outcome->result);
    // The stop comes at least 0.5 seconds after the first frame unless the wait ran out, which
    // leaves a margin of 0.1.
    EXPECT_GT(duration, 0.4);

    const QString movie = QString::fromStdString(outcome->path);
    const QJsonArray streams = MovieReader::streams(movie);
    // The fake audio is never given any sound, yet the audio track is expected because system
    // audio was asked for.
    ASSERT_EQ(streams.size(), 2);
    EXPECT_EQ(streams[0].toObject().value("width").toInt(), 200);
    EXPECT_EQ(streams[0].toObject().value("height").toInt(), 150);
    auto centre = [&](double at) {
        const QByteArray rgb = MovieReader::rgbFrame(movie, at);
        // Three bytes a pixel, row 75 and column 100 of a picture 200 wide: (75 * 200 + 100) * 3 =
        // 45300. The size check comes before the bytes are read, and a missing frame gives 0,
        // which is near neither colour.
        const int i = (75 * 200 + 100) * 3;
        return rgb.size() == 200 * 150 * 3 ? qRgb(std::uint8_t(rgb[i]), std::uint8_t(rgb[i + 1]), std::uint8_t(rgb[i + 2]))
                                          : QRgb(0);
    };
    // Lossy video coding and the colour conversion shift values a little, so each channel may be
    // off by 8.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 && std::abs(qBlue(a) - qBlue(b)) <= 8;
    };
    EXPECT_TRUE(near(centre(0.0), qRgb(0x20, 0x60, 0xd0))) << std::hex << centre(0.0);
    EXPECT_TRUE(near(centre(duration - 0.1), qRgb(0xe0, 0xa0, 0x20))) << std::hex << centre(duration - 0.1);
}

} // namespace
} // namespace tocka
