/*
 * Drives the area picker and the countdown with made-up input on fake screens and checks what they
 * hand back. PickRig lays two screens side by side and records the picker's callback; mouse() and
 * drag() send events straight to one of its views, so the result is there as soon as they return.
 * The views themselves may go later, so the tests run the event loop until none is left. The
 * countdown test samples its window while the loop runs, then waits a little longer for a callback
 * too many.
 */
#include "app/recorder/area_selection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "app/recorder/countdown.h"
#include "platform/fake/fake_screen_capture.h"
#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

// `held` is the state after the event: a release passes Qt::NoButton there while the button that
// changed is still the left one. A move changes no button, so it names none and only `held` tells
// a drag from a hover.
void mouse(QWidget& view, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

void drag(QWidget& view, QPointF from, QPointF to) {
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The fakes are declared before `picker`, which is given both, so they are built before it and
// destroyed after it. The screens are set in the constructor's body, when the picker already
// exists: it has to read them no earlier than begin().
struct PickRig {
    PickRig() {
        screens.setScreens({ScreenInfo{QStringLiteral("left"), QRect(0, 0, 1440, 900)},
                            ScreenInfo{QStringLiteral("right"), QRect(1440, 0, 1280, 1024)}});
        // Spans both screens: 1440 + 1280 = 2720 wide, and as high as the taller one.
        QImage desktop(2720, 1024, QImage::Format_RGB32);
        desktop.fill(Qt::darkCyan);
        capture.setDesktop(desktop);
    }
    // Clears the record before the pick begins, so a callback made during begin() would still
    // count. An empty `result` alone cannot tell a cancelled pick from one that never called back;
    // `calls` can.
    void begin() {
        calls = 0;
        result.reset();
        picker.begin([this](std::optional<AreaSelectionController::Result> r) {
            ++calls;
            result = r;
        });
    }
    FakeScreens screens;
    FakeScreenCapture capture;
    AreaSelectionController picker{screens, &capture, [] { return false; }};
    int calls = 0;
    std::optional<AreaSelectionController::Result> result;
};

TEST(AreaSelection, CoversEveryScreenAndHandsBackTheDraggedArea) {
    PickRig rig;
    rig.begin();
    std::vector<SelectionView*> views = rig.picker.views();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->geometry(), QRect(0, 0, 1440, 900));
    EXPECT_EQ(views[1]->geometry(), QRect(1440, 0, 1280, 1024));
    EXPECT_TRUE(views[1]->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(views[1]->accessibleName().isEmpty());

    // Bottom-right to top-left on the second screen, ending past its edge: clipped to it.
    drag(*views[1], QPointF(1300.6, 500.2), QPointF(1100.2, -30));
    EXPECT_EQ(rig.calls, 1);
    ASSERT_TRUE(rig.result);
    EXPECT_EQ(rig.result->screen.name, QStringLiteral("right"));
    // Relative to its own screen, not to the desktop, and widened to whole points: x starts at
    // 1100.2, taken down to 1100, and is cut at 1280, so 180 wide; y runs from 0 to 500.2, taken
    // up to 501.
    EXPECT_EQ(rig.result->area, QRect(1100, 0, 180, 501));
    EXPECT_TRUE(processEventsUntil([&] { return rig.picker.views().empty(); }, 30'000));
    EXPECT_FALSE(rig.picker.active());
}

TEST(AreaSelection, EscapeClicksAndSmallAreasGiveNothing) {
    struct Case {
        const char* name;
        std::function<void(SelectionView&)> act;
        std::optional<QRect> expected;
    };
    // The two sizes around the limit start at (10, 10): ending at (89, 310) is 79 wide and refused
    // however high it is, ending at (90, 90) is 80 both ways and accepted.
    const std::vector<Case> cases = {
        {"escape while a rectangle shows",
         [](SelectionView& v) {
             mouse(v, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
             mouse(v, QEvent::MouseMove, QPointF(300, 300), Qt::LeftButton);
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&v, &escape);
         },
         std::nullopt},
        {"click without a drag",
         [](SelectionView& v) {
             mouse(v, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
             mouse(v, QEvent::MouseButtonRelease, QPointF(10, 10), Qt::NoButton);
         },
         std::nullopt},
        {"79 x 300", [](SelectionView& v) { drag(v, QPointF(10, 10), QPointF(89, 310)); }, std::nullopt},
        {"exactly 80 x 80", [](SelectionView& v) { drag(v, QPointF(10, 10), QPointF(90, 90)); }, QRect(10, 10, 80, 80)},
        {"a second press forgets the first rectangle",
         [](SelectionView& v) {
             mouse(v, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
             mouse(v, QEvent::MouseMove, QPointF(500, 500), Qt::LeftButton);
             // Comes without a release in between. Had the first rectangle been kept, its 490 x
             // 490 would be large enough to be handed back.
             mouse(v, QEvent::MouseButtonPress, QPointF(600, 600), Qt::LeftButton);
             mouse(v, QEvent::MouseButtonRelease, QPointF(600, 600), Qt::NoButton);
         },
         std::nullopt},
    };
    PickRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.begin();
        std::vector<SelectionView*> views = rig.picker.views();
        ASSERT_EQ(views.size(), 2u);
        c.act(*views[0]);
        EXPECT_EQ(rig.calls, 1);
        EXPECT_EQ(rig.result ? std::optional<QRect>(rig.result->area) : std::nullopt, c.expected);
        EXPECT_FALSE(rig.picker.active());
        // One rig serves all the cases, and the next one expects exactly two views, so the old
        // ones have to be gone first.
        processEventsUntil([&] { return rig.picker.views().empty(); }, 30'000);
    }
}

TEST(Countdown, ShowsThreeTwoOneOverTheAreaThenCallsBackOnce) {
    CountdownController countdown([] { return true; });
    int calls = 0;
    bool windowGoneAtCompletion = false;
    QList<int> seen;
    QElapsedTimer timer;
    timer.start();
    qint64 completedAfter = 0;
    // The area's middle lies 50 points from the right edge of a 1280-wide screen.
    countdown.run(QRect(1440, 0, 1280, 1024), QRect(1130, 100, 200, 100), [&] {
        ++calls;
        completedAfter = timer.elapsed();
        windowGoneAtCompletion = countdown.window() == nullptr;
    });
    ASSERT_TRUE(countdown.window());
    // The area is relative to the screen: its middle is (1130 + 100, 100 + 50) = (1230, 150), and
    // the window reaches 90 to each side. It ends at 1230 + 90 = 1320, past the 1280-wide screen,
    // and is not pushed back inside.
    EXPECT_EQ(countdown.window()->geometry(), QRect(1440 + 1230 - 90, 150 - 90, 180, 180));
    EXPECT_TRUE(countdown.window()->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(processEventsUntil(
        [&] {
            if (CountdownView* w = countdown.window(); w && (seen.isEmpty() || seen.last() != w->value())) {
                seen << w->value();
                EXPECT_EQ(w->accessibleName(), QStringLiteral("Recording starts in %1").arg(w->value()));
            }
            return calls > 0;
        },
        60'000));
    EXPECT_EQ(seen, (QList<int>{3, 2, 1}));
    EXPECT_TRUE(windowGoneAtCompletion);
    // Three numbers have two steps between them, then the delay follows. Only a lower bound is
    // checked, since a busy machine may take longer.
    EXPECT_GE(completedAfter, 2 * CountdownController::kStepMs + CountdownController::kCompletionDelayMs);
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace tocka
