/*
 * Checks the camera bubble's place, look and shutdown with a fake camera, then the FFmpeg camera
 * behind it with generated and unopenable sources, and last the recorder's tool menu item. A
 * bubble gets its camera from a factory and owns it, so the tests keep a raw pointer to the fake
 * to push frames in. Frames reach the window through the event loop, while closing the camera
 * happens off the main thread; the tests therefore run events for the first and wait on futures
 * for the second.
 */
#include "app/recorder/camera_bubble.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/recorder/recorder_tool_menu_item.h"
#include "core/foundation/log.h"
#include "platform/fake/fake_camera.h"
#include "platform/linux/ffmpeg_camera.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

// An upper limit, in milliseconds, for waits that end as soon as their condition holds; a passing
// run does not spend it.
constexpr int kDeadlineMs = 60000;

TEST(CameraBubblePlacement, BottomLeftOfTheRecordedRegion) {
    struct Case {
        const char* what;
        ScreenInfo screen;
        std::optional<QRect> area;
        QPoint origin;
    };
    const ScreenInfo plain{QStringLiteral("a"), QRect(0, 0, 1000, 1000)};
    // A panel 48 points high along the bottom.
    const ScreenInfo withPanel{QStringLiteral("b"), QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 852)};
    // The work area starts 30 points below the screen's top, which tells the two origins apart: a
    // chosen area counts from the full screen, so its bottom is 20 + 300 = 320, not 350. Without
    // an area the work area itself is the region, ending at 30 + 994 = 1024.
    const ScreenInfo second{QStringLiteral("c"), QRect(1440, 0, 1280, 1024), QRect(1440, 30, 1280, 994)};
    for (const Case& c : {
             // (100, 100, 800, 600) on a 1000-high screen: 24 in from the left, 24 above the area's bottom.
             Case{"area", plain, QRect(100, 100, 800, 600), QPoint(124, 700 - 24 - 180)},
             Case{"whole screen above the panel", withPanel, std::nullopt, QPoint(24, 852 - 24 - 180)},
             Case{"area on a second screen", second, QRect(10, 20, 400, 300), QPoint(1440 + 34, 320 - 24 - 180)},
             Case{"second screen's work area", second, std::nullopt, QPoint(1464, 1024 - 24 - 180)},
         })
        EXPECT_EQ(CameraBubble::placement(c.screen, c.area), c.origin) << c.what;
}

// A frame whose left half is red and right half blue.
QImage halves() {
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 160, 240, Qt::red);
    painter.fillRect(160, 0, 160, 240, Qt::blue);
    return image;
}

TEST(CameraBubbleTest, ARoundMirroredWindowThatTakesNoFocus) {
    FakeCamera* camera = nullptr;
    // The pointer is taken before ownership passes to the bubble; it holds only until hide() lets
    // the camera go.
    CameraBubble bubble([&] {
        auto made = std::make_unique<FakeCamera>();
        camera = made.get();
        return made;
    });
    const ScreenInfo screen{QStringLiteral("a"), QRect(0, 0, 1000, 1000)};
    bubble.show(screen, QRect(100, 100, 800, 600));
    CameraBubbleWindow* window = bubble.window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->running());
    EXPECT_EQ(window->pos(), QPoint(124, 496));
    EXPECT_EQ(window->size(), QSize(180, 180));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    // Round: the centre and the middle of each edge are in, the corners out.
    const QRegion mask = window->mask();
    // The circle has its centre at (90, 90) and a radius of 90. (90, 2) lies 88 away and is in;
    // (2, 2) lies about 124 away and is out.
    EXPECT_TRUE(mask.contains(QPoint(90, 90)));
    EXPECT_TRUE(mask.contains(QPoint(90, 2)));
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));
    EXPECT_FALSE(mask.contains(QPoint(177, 177)));

    camera->deliver(halves());
    // The delivered frame is not in the window yet: it needs the event loop to get there, and
    // grabbing before that would show no picture.
    ASSERT_TRUE(processEventsUntil([&] { return !window->frame().isNull(); }, kDeadlineMs));
    const QImage shown = window->grab().toImage();
    // Mirrored: the camera's right half (blue) is on the left.
    const QColor left = shown.pixelColor(shown.width() / 4, shown.height() / 2);
    // Positions are fractions of the grabbed image's size, since on a scaled display the grab has
    // more pixels than the window has points.
    const QColor right = shown.pixelColor(shown.width() * 3 / 4, shown.height() / 2);
    EXPECT_GT(left.blue(), 200);
    EXPECT_LT(left.red(), 60);
    EXPECT_GT(right.red(), 200);
    EXPECT_LT(right.blue(), 60);
    // The cream border on the circle's edge.
    const QColor border = shown.pixelColor(shown.width() / 2, 1);
    EXPECT_GT(border.red(), 230);
    EXPECT_GT(border.green(), 230);

    // A second show changes nothing; hide closes the camera; a second hide does nothing.
    bubble.show(screen, std::nullopt);
    // Had the second show been followed, the whole screen would have put the bubble at (24, 796).
    EXPECT_EQ(bubble.window(), window);
    EXPECT_EQ(window->pos(), QPoint(124, 496));
    // The bubble owns the camera and destroys it after hide: its state is taken as it goes.
    std::promise<std::pair<bool, int>> runningAndStopsAtClose;
    std::future<std::pair<bool, int>> closed = runningAndStopsAtClose.get_future();
    // Runs while the camera is being destroyed, possibly on another thread, so the values travel
    // through a promise. The raw pointer is cleared next, as it dangles once hide() has been
    // called.
    camera->onDestroyed = [&](const FakeCamera& gone) { runningAndStopsAtClose.set_value({gone.running(), gone.stops()}); };
    camera = nullptr;
    bubble.hide();
    EXPECT_EQ(bubble.window(), nullptr);
    // Blocks the main thread without running events, so the camera's destruction must not depend
    // on the event loop.
    ASSERT_EQ(closed.wait_for(std::chrono::milliseconds(kDeadlineMs)), std::future_status::ready) << "hide kept the camera";
    EXPECT_FALSE(closed.get().first);
    bubble.hide();
}

TEST(CameraBubbleTest, AStalledCameraDoesNotHoldUpHide) {
    // stop() waits for the device, here until the test lets it go (or a minute passes).
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Declared before the bubble and so destroyed after it: onStop writes to this promise from
    // whichever thread stops the camera.
    std::promise<std::pair<bool, std::thread::id>> stopped;
    std::future<std::pair<bool, std::thread::id>> stopSeen = stopped.get_future();
    FakeCamera* camera = nullptr;
    CameraBubble bubble([&] {
        auto made = std::make_unique<FakeCamera>();
        made->onStop = [released, &stopped] {
            // The limit keeps a failing test from hanging. If hide() waited for stop() on this
            // thread, release.set_value() below could not be reached; after a minute `letGo` would
            // be false and the test would fail.
            const bool letGo = released.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
            stopped.set_value({letGo, std::this_thread::get_id()});
        };
        camera = made.get();
        return made;
    });
    bubble.show(ScreenInfo{QStringLiteral("a"), QRect(0, 0, 1000, 1000)}, std::nullopt);
    ASSERT_NE(bubble.window(), nullptr);
    // A QPointer, since the window may be deleted at once or later; it then reads null, and until
    // then the window must be hidden.
    QPointer<CameraBubbleWindow> window = bubble.window();
    camera->deliver(halves());
    bubble.hide();
    // hide() came back while the device still stalls, the bubble already gone from the screen.
    EXPECT_EQ(bubble.window(), nullptr);
    EXPECT_TRUE(!window || !window->isVisible());
    release.set_value();
    ASSERT_EQ(stopSeen.wait_for(std::chrono::milliseconds(kDeadlineMs)), std::future_status::ready);
    const auto [letGo, thread] = stopSeen.get();
    EXPECT_TRUE(letGo) << "hide waited for the stalled device";
    EXPECT_NE(thread, std::this_thread::get_id()) << "the camera was stopped on the main thread";
    // A frame queued before the hide finds no bubble; nothing breaks.
    QCoreApplication::processEvents();
}

// Two ways to have no camera: the factory returns null, or it returns one that is not available.
// Either way there is to be no window, not an empty one.
TEST(CameraBubbleTest, NoCameraNoBubble) {
    CameraBubble none([] { return std::unique_ptr<Camera>(); });
    none.show(ScreenInfo{QStringLiteral("a"), QRect(0, 0, 800, 600)}, std::nullopt);
    EXPECT_EQ(none.window(), nullptr);

    CameraBubble refused([] {
        auto camera = std::make_unique<FakeCamera>();
        camera->setAvailable(false);
        return camera;
    });
    refused.show(ScreenInfo{QStringLiteral("a"), QRect(0, 0, 800, 600)}, std::nullopt);
    EXPECT_EQ(refused.window(), nullptr);
}

TEST(FFmpegCameraTest, DecodesATestPatternOnItsOwnThreadUntilStopped) {
    // FFmpeg's lavfi input generates the picture, so no camera device is needed.
    FFmpegCamera camera(CameraSource{QStringLiteral("lavfi"), QStringLiteral("testsrc=size=160x120:rate=30")});
    std::mutex lock;
    QImage last;
    std::string threadName;
    ASSERT_TRUE(camera.start([&](const QImage& frame) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        // The callback runs on the camera's thread while the test reads the same variables on the
        // main one.
        std::lock_guard guard(lock);
        last = frame;
        threadName = name;
    }));
    EXPECT_FALSE(camera.start([](const QImage&) {})) << "a running camera is not started twice";
    const bool got = processEventsUntil([&] { return camera.framesDelivered() >= 3; }, kDeadlineMs);
    // Stopped before the assertion that may return early: the callback uses `lock`, `last` and
    // `threadName`, which are declared after the camera and so destroyed before it.
    camera.stop();
    EXPECT_FALSE(camera.running());
    ASSERT_TRUE(got) << "no frames from the test pattern";
    const int delivered = camera.framesDelivered();
    std::lock_guard guard(lock);
    EXPECT_EQ(last.size(), QSize(160, 120));
    EXPECT_EQ(threadName, "com.tocka.camer"); // the kernel keeps 15 characters
    // testsrc is colourful: not one flat colour.
    EXPECT_NE(last.pixel(10, 10), last.pixel(150, 110));
    EXPECT_EQ(camera.framesDelivered(), delivered) << "frames after stop";
}

TEST(FFmpegCameraTest, ASourceThatCannotBeOpenedIsRefusedWithOneLogLine) {
    struct Case {
        const char* what;
        CameraSource source;
        const char* logged;
    };
    const Case cases[] = {
        {"no such device", {QStringLiteral("v4l2"), QStringLiteral("/nonexistent/video9")},
         "tocka: the camera /nonexistent/video9 could not be opened: "},
        {"unknown input format", {QStringLiteral("no-such-format"), QStringLiteral("x")},
         "tocka: the camera x could not be opened: FFmpeg has no input format \"no-such-format\""},
        {"a bad filter graph", {QStringLiteral("lavfi"), QStringLiteral("no_such_filter=1")},
         "tocka: the camera no_such_filter=1 could not be opened: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex lock;
        std::vector<std::string> lines;
        // The sink refers to this round's `lock` and `lines`. It is taken out again before the
        // assertions, so an early return cannot leave it pointing at destroyed variables, and
        // `lines` can then be read without the lock.
        setLogSinkForTesting([&](std::string_view line) {
            std::lock_guard guard(lock);
            lines.emplace_back(line);
        });
        std::atomic<int> frames{0};
        FFmpegCamera camera(c.source);
        EXPECT_FALSE(camera.start([&](const QImage&) { ++frames; }));
        EXPECT_FALSE(camera.running());
        // Stopping a camera that never started must do nothing, and must not add a second log
        // line.
        camera.stop();
        setLogSinkForTesting({});
        EXPECT_EQ(frames.load(), 0);
        ASSERT_EQ(lines.size(), 1u);
        // Compares only the beginning, since the reason after the colon can come from FFmpeg or
        // the system and may differ between machines.
        EXPECT_EQ(lines[0].rfind(c.logged, 0), 0u) << lines[0];
    }
}

// The same refusal as with the fake, through the real camera: start() fails, and show() leaves no
// window behind.
TEST(CameraBubbleTest, ACameraThatCannotBeOpenedShowsNoBubble) {
    CameraBubble bubble([] {
        return std::make_unique<FFmpegCamera>(CameraSource{QStringLiteral("v4l2"), QStringLiteral("/nonexistent/video9")});
    });
    bubble.show(ScreenInfo{QStringLiteral("a"), QRect(0, 0, 800, 600)}, std::nullopt);
    EXPECT_EQ(bubble.window(), nullptr);
}

TEST(RecorderToolMenuItemTest, RunsItsHandlerOncePerChoiceAndShowsItsState) {
    int fired = 0;
    RecorderToolMenuItem on(QStringLiteral("Spotlight & zoom"), Qt::Checked, [&] { ++fired; });
    RecorderToolMenuItem off(QStringLiteral("Teleprompter"), Qt::Unchecked, [&] { fired += 10; });
    EXPECT_TRUE(on.isChecked());
    EXPECT_FALSE(off.isChecked());
    // Qt reads a single & in a menu text as the mark of a shortcut letter, so it is doubled to
    // show as itself.
    EXPECT_EQ(on.text(), QStringLiteral("Spotlight && zoom"));
    on.trigger();
    off.trigger();
    // 1 + 10: the different amounts tell the handlers apart. The first running twice would give
    // 12, the second running twice 21.
    EXPECT_EQ(fired, 11);
}

} // namespace
} // namespace tocka
