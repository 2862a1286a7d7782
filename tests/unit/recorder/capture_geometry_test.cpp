/*
 * Checks the arithmetic around a recording: pointer positions as fractions of the captured frame,
 * times counted from the first frame, the final event log, the file name, and the rectangles and
 * points used when picking an area. Presses and pointer positions are treated differently at the
 * edges, a press outside being dropped and a pointer outside being held to the edge. The functions
 * take everything as arguments, so the tests need no setup or order.
 */
#include "core/recorder/capture_geometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tocka::CaptureGeometry {
namespace {

TEST(CaptureGeometry, PressFractionKeepsOnlyPressesInsideTheFrame) {
    const Rect frame{100, 50, 400, 200};
    struct Case {
        Point at;
        std::optional<Point> expected;
    };
    // The third row lies half a point inside both far edges: 399.5 / 400 = 0.99875 and 199.5 / 200
    // = 0.9975. A result of exactly 1 cannot occur for these whole frames.
    const Case cases[] = {
        {{100, 50}, Point{0, 0}},          // the top-left corner is inside
        {{300, 100}, Point{0.5, 0.25}},
        {{499.5, 249.5}, Point{0.99875, 0.9975}},
        {{500, 100}, std::nullopt},        // the right edge is outside
        {{300, 250}, std::nullopt},        // the bottom edge too
        {{99.9, 100}, std::nullopt},
        {{std::nan(""), 100}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pressFraction(frame, c.at), c.expected) << c.at.x << "," << c.at.y;
    // A frame without width contains no point, so no division by zero takes place.
    EXPECT_EQ(pressFraction(Rect{0, 0, 0, 10}, {0, 0}), std::nullopt);
}

TEST(CaptureGeometry, PointerFractionHoldsToTheEdges) {
    const Rect frame{100, 50, 400, 200};
    EXPECT_EQ(pointerFraction(frame, {300, 100}), (Point{0.5, 0.25}));
    // The raw fractions are -120 / 400 = -0.3 and 850 / 200 = 4.25, which are held to 0 and 1.
    EXPECT_EQ(pointerFraction(frame, {-20, 900}), (Point{0, 1}));
    EXPECT_EQ(pointerFraction(frame, {2000, 0}), (Point{1, 0}));
    EXPECT_EQ(pointerFraction(Rect{0, 0, 0, 0}, {0, 0}), (Point{0, 0})); // not a number becomes 0
}

TEST(CaptureGeometry, MovieTimeNeedsTheFirstFrameAndNeverGoesNegative) {
    EXPECT_EQ(movieTime(1000, std::nullopt), std::nullopt);
    EXPECT_EQ(movieTime(999.5, 1000.0), std::nullopt);
    EXPECT_EQ(movieTime(std::nan(""), 1000.0), std::nullopt);
    EXPECT_EQ(movieTime(1000, 1000.0), 0.0);
    EXPECT_EQ(movieTime(1002.5, 1000.0), 2.5);
}

TEST(CaptureGeometry, FinalLogDropsSamplesAfterTheEnd) {
    // The late click stands between two good ones, so each sample must be tested by itself;
    // stopping at the first late one would lose the click at 2.0. A sample exactly at the end
    // stays.
    RecordingEventLog log = RecordingEventLog::make(0, 640, 360,
                                                    {{0.5, 0.1, 0.1, MouseButton::left}, {3.0, 0.2, 0.2, MouseButton::right},
                                                     {2.0, 0.3, 0.3, MouseButton::other}},
                                                    {{0, 0, 0}, {2.0, 1, 1}, {2.01, 0.5, 0.5}});
    const RecordingEventLog out = finalLog(log, 2.0);
    EXPECT_EQ(out.duration, 2.0);
    EXPECT_EQ(out.width, 640);
    EXPECT_EQ(out.clicks, (std::vector<ClickSample>{{0.5, 0.1, 0.1, MouseButton::left}, {2.0, 0.3, 0.3, MouseButton::other}}));
    EXPECT_EQ(out.cursor, (std::vector<CursorSample>{{0, 0, 0}, {2.0, 1, 1}}));
}

TEST(CaptureGeometry, MovieFileName) {
    EXPECT_EQ(movieFileName(2026, 3, 3, 14, 5, 9), "tocka 2026-03-03 at 14.05.09.mov");
    EXPECT_EQ(movieFileName(2030, 12, 31, 23, 59, 59), "tocka 2030-12-31 at 23.59.59.mov");
}

TEST(CaptureGeometry, DragRectIsOrderFreeClippedAndWhole) {
    const Rect bounds{0, 0, 1440, 900};
    // The near edges round down and the far edges up: 10.4 to 10 and 200.2 to 201 give a width of
    // 191.
    EXPECT_EQ(dragRect({10.4, 10.6}, {200.2, 150.5}, bounds), (Rect{10, 10, 191, 141}));
    EXPECT_EQ(dragRect({200.2, 150.5}, {10.4, 10.6}, bounds), (Rect{10, 10, 191, 141}));
    EXPECT_EQ(dragRect({1400, 800}, {1600, -40}, bounds), (Rect{1400, 0, 40, 800}));
    // A drag without width still gives a rectangle; refusing small ones is left to pickedArea.
    EXPECT_EQ(dragRect({20, 20}, {20, 300}, bounds).width, 0);
}

TEST(CaptureGeometry, PickedAreaNeedsEightyPointsEachWay) {
    EXPECT_EQ(pickedArea(Rect{5, 5, 80, 80}), (Rect{5, 5, 80, 80}));
    EXPECT_EQ(pickedArea(Rect{5, 5, 79, 300}), std::nullopt);
    EXPECT_EQ(pickedArea(Rect{5, 5, 300, 79}), std::nullopt);
    EXPECT_EQ(pickedArea(std::nullopt), std::nullopt);
}

TEST(CaptureGeometry, CountdownCentre) {
    const Rect screen{1440, 0, 1920, 1080};
    EXPECT_EQ(countdownCentre(screen, std::nullopt), (Point{2400, 540}));
    // An area whose middle lies 50 points from the right edge: the 180-point window overhangs by 40.
    const Point centre = countdownCentre(screen, Rect{1770, 100, 200, 100});
    // The area is relative to the screen's corner: 1770 + 100 = 1870, plus the screen's 1440. The
    // centre is not moved to keep the window on the screen.
    EXPECT_EQ(centre, (Point{1440 + 1870, 150}));
    EXPECT_EQ(centre.x + 90 - (screen.x + screen.width), 40);
}

} // namespace
} // namespace tocka::CaptureGeometry
