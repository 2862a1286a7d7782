// The pointer-motion port: watching runs exactly while someone listens, positions reach the main
// thread newest-only, and the Linux watch follows a real X server's pointer (the X server
// fixture; skipped without one) at most once per interval, on a thread that ends with the last
// listener.

#include <chrono>
#include <thread>
#include <vector>

#include <QElapsedTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include "platform/fake/fake_pointer_motion.h"
#include "platform/linux/xi2_pointer_motion.h"
#include "tests/app/event_loop.h"
#include "tests/app/platform/tap_helpers.h"
#include "tests/app/platform/x_server_test.h"

namespace tocka {
namespace {

struct MotionLog {
    explicit MotionLog(PointerMotion& motion) {
        QObject::connect(&motion, &PointerMotion::moved, &context, [this](QPointF p) { positions.push_back(p); });
    }
    QObject context;
    std::vector<QPointF> positions;
};

TEST(PointerMotion, WatchesExactlyWhileSomeoneListens) {
    FakePointerMotion motion;
    MotionLog log(motion);
    motion.moveTo({1, 1}); // nobody listens
    QCoreApplication::processEvents();
    EXPECT_FALSE(motion.watching());

    PointerMotion::Listening first = motion.listen();
    PointerMotion::Listening second = motion.listen();
    EXPECT_TRUE(first.active());
    EXPECT_EQ(motion.startCount(), 1);
    EXPECT_EQ(motion.listenerCount(), 2);
    first.reset();
    EXPECT_TRUE(motion.watching());
    PointerMotion::Listening moved = std::move(second); // a moved hold still holds
    EXPECT_FALSE(second.active());
    EXPECT_TRUE(motion.watching());

    motion.moveTo({5, 6});
    processEventsUntil([&] { return !log.positions.empty(); });
    ASSERT_EQ(log.positions, (std::vector<QPointF>{{5, 6}}));

    motion.moveTo({7, 8}); // posted, then the last listener leaves before it arrives
    moved.reset();
    EXPECT_FALSE(motion.watching());
    QCoreApplication::processEvents();
    EXPECT_EQ(log.positions.size(), 1u);
}

TEST(PointerMotion, ABusyMainThreadGetsTheNewestPositionOnce) {
    FakePointerMotion motion;
    MotionLog log(motion);
    auto hold = motion.listen();
    std::thread watch([&] {
        for (int i = 1; i <= 500; ++i) motion.moveTo({double(i), 0});
    });
    watch.join();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(log.positions.size(), 1u);
    EXPECT_EQ(log.positions[0], QPointF(500, 0));
}

TEST(PointerMotion, AnUnavailableDesktopGivesNoHold) {
    FakePointerMotion motion;
    motion.setAvailability(Availability::no(QStringLiteral("no XInput 2.2")));
    PointerMotion::Listening hold = motion.listen();
    EXPECT_FALSE(hold.active());
    EXPECT_EQ(motion.listenerCount(), 0);

    Xi2PointerMotion noServer(QStringLiteral(":7777"));
    EXPECT_FALSE(noServer.available());
    EXPECT_FALSE(noServer.listen().active());
}

class Xi2PointerMotionTest : public XServerTest {
protected:
    Xi2PointerMotionTest() : XServerTest(true) {}
    void moveTo(int16_t x, int16_t y) {
        xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, x, y, 0);
        sync();
    }
};

TEST_F(Xi2PointerMotionTest, FollowsThePointerAtMostOncePerIntervalWhileListened) {
    Xi2PointerMotion motion(display_);
    MotionLog log(motion);
    moveTo(10, 20);
    EXPECT_TRUE(threadEnded("tocka.motion"));
    {
        PointerMotion::Listening hold = motion.listen();
        ASSERT_TRUE(hold.active());
        EXPECT_TRUE(hasThreadNamed("tocka.motion"));
        // The first position is where the pointer is, before any move.
        ASSERT_TRUE(processEventsUntil([&] { return !log.positions.empty(); }));
        EXPECT_EQ(log.positions.front(), QPointF(10, 20));

        // A sweep of 200 moves in a burst: far fewer positions, the last one where it ended.
        QElapsedTimer sweep;
        sweep.start();
        for (int i = 1; i <= 200; ++i) moveTo(static_cast<int16_t>(10 + i), 20);
        ASSERT_TRUE(processEventsUntil([&] { return log.positions.back() == QPointF(210, 20); }));
        const qint64 elapsedMs = sweep.elapsed();
        const size_t delivered = log.positions.size() - 1;
        EXPECT_GE(delivered, 1u);
        EXPECT_LE(delivered, static_cast<size_t>(elapsedMs / PointerMotion::kMinIntervalMs + 2));
    }
    EXPECT_FALSE(motion.watching());
    EXPECT_TRUE(threadEnded("tocka.motion"));
    const size_t before = log.positions.size();
    moveTo(300, 300);
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(log.positions.size(), before);
}

} // namespace
} // namespace tocka
