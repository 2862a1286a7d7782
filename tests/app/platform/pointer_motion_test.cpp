// The pointer-motion port: watching runs exactly while someone listens, positions reach the main
// thread newest-only, and the Linux watch follows a real X server's pointer (the X server
// fixture; skipped without one) at most once per interval, on a thread that ends with the last
// listener.

#include <chrono>
#include <string>
#include <cstdint>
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

// The positions `moves` hand on, each moved to and delivered on its own (none merged).
std::vector<QPointF> deliveredOneByOne(FakePointerMotion& motion, MotionLog& log, const std::vector<QPointF>& moves) {
    log.positions.clear();
    for (QPointF p : moves) {
        motion.moveTo(p);
        QCoreApplication::processEvents();
    }
    return log.positions;
}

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

// Positions outside every listener's region stay where they are read: only the first one after
// the watching starts or a region changes, positions inside, and the first one outside after
// them (the pointer left) go on. A listener that wants everything turns the filter off.
TEST(PointerMotion, RegionsLetThroughPositionsInsideAndTheLeaving) {
    FakePointerMotion motion;
    MotionLog log(motion);
    const QRegion strip(QRect(100, 0, 200, 10));
    PointerMotion::Listening stripHold = motion.listen(strip);
    const auto delivered = [&](std::vector<QPointF> moves) { return deliveredOneByOne(motion, log, moves); };
    using Points = std::vector<QPointF>;
    EXPECT_EQ(delivered({{500, 500}, {510, 500}, {150, 5}, {160, 9}, {160, 10}, {170, 40}, {299, 0}, {300, 0}}),
              (Points{{500, 500}, {150, 5}, {160, 9}, {160, 10}, {299, 0}, {300, 0}}));
    EXPECT_EQ(delivered({{310, 0}, {400, 0}}), Points{});

    // A second region adds to the first; a new region lets the next position through.
    PointerMotion::Listening cornerHold = motion.listen(QRegion(QRect(0, 800, 10, 10)));
    EXPECT_EQ(delivered({{400, 1}, {400, 2}, {5, 805}, {150, 5}, {400, 3}, {400, 4}}),
              (Points{{400, 1}, {5, 805}, {150, 5}, {400, 3}}));
    cornerHold.setRegion(QRegion(QRect(0, 700, 10, 10)));
    EXPECT_EQ(delivered({{5, 805}, {5, 806}, {5, 705}}), (Points{{5, 805}, {5, 705}}));

    // Someone who wants everything gets everything, the others along with them.
    {
        PointerMotion::Listening everywhere = motion.listen();
        EXPECT_EQ(delivered({{600, 600}, {601, 601}}), (Points{{600, 600}, {601, 601}}));
    }
    EXPECT_EQ(delivered({{602, 602}, {603, 603}}), (Points{{602, 602}}));
    cornerHold.reset();
    EXPECT_EQ(delivered({{604, 604}, {605, 605}}), (Points{{604, 604}}));
    stripHold.setRegion(strip); // unchanged: the filter goes on where it was
    EXPECT_EQ(delivered({{606, 606}, {5, 705}, {120, 1}}), (Points{{120, 1}}));
}

// A listener with a gist gets only positions that change it, whatever other listeners with
// gists or regions want; one that wants everything takes every position along. A new gist
// hands on the newest position read at once.
TEST(PointerMotion, AGistLetsThroughOnlyPositionsThatChangeIt) {
    FakePointerMotion motion;
    MotionLog log(motion);
    const auto delivered = [&](std::vector<QPointF> moves) { return deliveredOneByOne(motion, log, moves); };
    using Points = std::vector<QPointF>;
    const auto hundreds = [](QPointF p) { return std::uint64_t(p.x() / 100); };
    PointerMotion::Listening eyes = motion.listen();
    eyes.setGist(hundreds);
    EXPECT_EQ(delivered({{10, 0}, {20, 5}, {30, 9}, {150, 0}, {160, 0}, {99, 0}, {98, 0}}),
              (Points{{10, 0}, {150, 0}, {99, 0}}));

    // Beside a strip's listener: the strip's positions and the leaving one go on too.
    PointerMotion::Listening strip = motion.listen(QRegion(QRect(0, 100, 1000, 10)));
    EXPECT_EQ(delivered({{97, 0}, {96, 105}, {95, 106}, {94, 300}, {93, 301}, {250, 302}}),
              (Points{{97, 0}, {96, 105}, {95, 106}, {94, 300}, {250, 302}}));
    strip.reset();
    {
        PointerMotion::Listening everywhere = motion.listen();
        EXPECT_EQ(delivered({{251, 0}, {252, 0}}), (Points{{251, 0}, {252, 0}}));
    }
    EXPECT_EQ(delivered({{253, 0}, {254, 0}, {420, 0}}), (Points{{420, 0}}));

    // A finer gist: the newest position at once, then each change of tens.
    motion.moveTo({421, 0});
    QCoreApplication::processEvents();
    log.positions.clear();
    eyes.setGist([](QPointF p) { return std::uint64_t(p.x() / 10); });
    QCoreApplication::processEvents();
    EXPECT_EQ(log.positions, (Points{{421, 0}}));
    EXPECT_EQ(delivered({{425, 0}, {431, 0}, {439, 0}}), (Points{{431, 0}}));
    // No gist: every position again.
    eyes.setGist({});
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered({{440, 0}, {441, 0}}), (Points{{440, 0}, {441, 0}}));
}

// Positions may come a move late only while every listener has a gist: one that wants each
// position, everywhere or in a region, wants it as it is taken.
TEST(PointerMotion, PositionsMayComeLateOnlyWhileEveryListenerHasAGist) {
    FakePointerMotion motion;
    const auto gist = [](QPointF p) { return std::uint64_t(p.x()); };
    EXPECT_FALSE(motion.lateAllowed());
    PointerMotion::Listening eyes = motion.listen();
    EXPECT_FALSE(motion.lateAllowed());
    eyes.setGist(gist);
    EXPECT_TRUE(motion.lateAllowed());
    {
        PointerMotion::Listening strip = motion.listen(QRegion(QRect(0, 0, 100, 10)));
        EXPECT_FALSE(motion.lateAllowed());
        PointerMotion::Listening moreEyes = motion.listen();
        moreEyes.setGist(gist);
        EXPECT_FALSE(motion.lateAllowed());
        strip.reset();
        EXPECT_TRUE(motion.lateAllowed());
        PointerMotion::Listening everywhere = motion.listen();
        EXPECT_FALSE(motion.lateAllowed());
    }
    EXPECT_TRUE(motion.lateAllowed());
    eyes.setGist({});
    EXPECT_FALSE(motion.lateAllowed());
    eyes.setGist(gist);
    eyes.reset();
    EXPECT_FALSE(motion.lateAllowed());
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

// The filter on a real server: positions far from the region never reach the main thread, the
// leaving one does. Each expected position arrives after the dropped ones were read, so their
// absence is known without waiting.
TEST_F(Xi2PointerMotionTest, ARegionDropsPositionsOutsideItAndReportsLeaving) {
    Xi2PointerMotion motion(display_);
    MotionLog log(motion);
    moveTo(300, 300);
    PointerMotion::Listening hold = motion.listen(QRegion(QRect(0, 0, 200, 10)));
    ASSERT_TRUE(hold.active());
    ASSERT_TRUE(processEventsUntil([&] { return !log.positions.empty(); }));
    EXPECT_EQ(log.positions.front(), QPointF(300, 300)); // where it starts, whichever side

    const auto arrives = [&](int16_t x, int16_t y) {
        return processEventsUntil([&] { return !log.positions.empty() && log.positions.back() == QPointF(x, y); });
    };
    for (int i = 1; i <= 20; ++i) moveTo(300, static_cast<int16_t>(300 + i));
    moveTo(50, 5);
    ASSERT_TRUE(arrives(50, 5));
    EXPECT_EQ(log.positions, (std::vector<QPointF>{{300, 300}, {50, 5}}));
    moveTo(400, 400);
    ASSERT_TRUE(arrives(400, 400)); // the pointer left
    for (int i = 1; i <= 20; ++i) moveTo(400, static_cast<int16_t>(400 + i));
    moveTo(60, 2);
    ASSERT_TRUE(arrives(60, 2));
    EXPECT_EQ(log.positions, (std::vector<QPointF>{{300, 300}, {50, 5}, {400, 400}, {60, 2}}));
}

// With only gists listening the watch's thread wakes once a move, not twice (a wake for the
// move, another for the answer to where the pointer is): it reads the answer to the question
// asked at the move before. Where the pointer comes to rest is still handed on. With only gists
// and with a listener that wants each position as it is taken, a press and release right after
// the moves hand on where the pointer was, then each button, at once (not left unread until the
// pointer moves again).
TEST_F(Xi2PointerMotionTest, WithOnlyGistsTheWatchWakesOnceAMoveAndEndsWhereThePointerRests) {
    Xi2PointerMotion motion(display_);
    MotionLog log(motion);
    moveTo(100, 100);
    PointerMotion::Listening eyes = motion.listen();
    ASSERT_TRUE(eyes.active());
    eyes.setGist([](QPointF p) { return std::uint64_t(p.x()) << 32 | std::uint64_t(p.y()); });
    ASSERT_TRUE(processEventsUntil([&] { return !log.positions.empty(); }));
    const auto arrives = [&](int16_t x, int16_t y) {
        return processEventsUntil([&] { return !log.positions.empty() && log.positions.back() == QPointF(x, y); });
    };
    const auto text = [](QPointF p) { return std::to_string(int(p.x())) + "," + std::to_string(int(p.y())); };
    std::vector<std::string> order;
    QPointF seen;
    QObject context;
    QObject::connect(&motion, &PointerMotion::moved, &context, [&](QPointF p) { seen = p; });
    QObject::connect(&motion, &PointerMotion::leftPressed, &context, [&] { order.push_back("press at " + text(seen)); });
    QObject::connect(&motion, &PointerMotion::leftReleased, &context, [&] { order.push_back("release"); });

    PointerMotion::Listening everywhere;
    for (const bool late : {true, false}) {
        SCOPED_TRACE(late ? "only gists" : "a listener of every position");
        if (!late) everywhere = motion.listen();
        EXPECT_EQ(motion.lateAllowed(), late);
        const long waitsBefore = threadWaits("tocka.motion");
        ASSERT_GE(waitsBefore, 0);
        constexpr int kMoves = 40;
        const int16_t y = late ? 100 : 200;
        for (int i = 1; i <= kMoves; ++i) {
            moveTo(static_cast<int16_t>(100 + 3 * i), y);
            // A mouse's pace, slower than one position per interval.
            processEventsUntil([] { return false; }, 12);
        }
        const long waits = threadWaits("tocka.motion") - waitsBefore;
        ASSERT_TRUE(arrives(100 + 3 * kMoves, y)); // where it came to rest, without another move
        // Once a move, with room for a late wake now and then on a busy machine; about twice a
        // move without the late answers (less when the answer comes before the thread sleeps).
        if (late) {
            EXPECT_LE(waits, kMoves * 5 / 4) << waits << " waits for " << kMoves << " moves";
        }

        const QPointF at(late ? 400 : 500, 300);
        order.clear();
        moveTo(static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()));
        xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
        xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
        sync();
        EXPECT_TRUE(processEventsUntil([&] { return order.size() >= 2; }));
        EXPECT_EQ(order, (std::vector<std::string>{"press at " + text(at), "release"}));
    }
}

} // namespace
} // namespace tocka
