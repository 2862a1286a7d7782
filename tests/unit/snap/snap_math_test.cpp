#include "core/snap/snap_math.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

void PrintTo(const SnapRect& r, std::ostream* os) { *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")"; }

SnapScreen screen(SnapRect frame, std::optional<SnapRect> visible = std::nullopt) {
    return {frame, visible.value_or(frame)};
}

TEST(SnapActionTest, FractionsTitlesAndRawValues) {
    EXPECT_EQ(SnapActions::fraction(SnapAction::maximize), (FractionRect{0, 0, 1, 1}));
    EXPECT_FALSE(SnapActions::fraction(SnapAction::center));
    EXPECT_EQ(SnapActions::fraction(SnapAction::rightTwoThirds), (FractionRect{1.0 / 3, 0, 2.0 / 3, 1}));
    EXPECT_EQ(SnapActions::title(SnapAction::centerThird), "Centre third");
    EXPECT_EQ(SnapActions::title(SnapAction::maximize), "Maximise");
    for (SnapAction action : SnapActions::allCases)
        EXPECT_EQ(SnapActions::fromRawValue(SnapActions::rawValue(action)), action);
    EXPECT_FALSE(SnapActions::fromRawValue("LeftHalf"));
    EXPECT_FALSE(SnapActions::fromRawValue(""));
}

TEST(SnapActionTest, ClampingKeepsTheRectangleOnTheDisplay) {
    struct Case {
        FractionRect in, out;
    } cases[] = {
        {{-0.2, 0.9, 0.01, 0.5}, {0, 0.5, 0.05, 0.5}},
        {{0.9, 0, 0.5, 2}, {0.5, 0, 0.5, 1}},
        {{0.1, 0.1, 0.8, 0.8}, {0.1, 0.1, 0.8, 0.8}},
    };
    for (const Case& c : cases) {
        const FractionRect got = c.in.clamped();
        EXPECT_DOUBLE_EQ(got.x, c.out.x);
        EXPECT_DOUBLE_EQ(got.y, c.out.y);
        EXPECT_DOUBLE_EQ(got.width, c.out.width);
        EXPECT_DOUBLE_EQ(got.height, c.out.height);
    }
}

TEST(SnapMathTest, FractionsBecomeFramesWithRoundedEdges) {
    const SnapRect visible{0, 25, 1440, 875};
    struct Case {
        SnapAction action;
        SnapRect expected;
    } cases[] = {
        {SnapAction::topHalf, {0, 463, 1440, 437}},
        {SnapAction::bottomHalf, {0, 25, 1440, 438}},
        {SnapAction::leftHalf, {0, 25, 720, 875}},
        {SnapAction::bottomRightQuarter, {720, 25, 720, 438}},
        {SnapAction::maximize, {0, 25, 1440, 875}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapMath::rect(*SnapActions::fraction(c.action), visible), c.expected) << SnapActions::rawValue(c.action);

    // The three thirds of 1000 points tile without gaps: 333, 334 and 333 wide.
    const SnapRect wide{0, 0, 1000, 500};
    const SnapRect l = SnapMath::rect(*SnapActions::fraction(SnapAction::leftThird), wide);
    const SnapRect m = SnapMath::rect(*SnapActions::fraction(SnapAction::centerThird), wide);
    const SnapRect r = SnapMath::rect(*SnapActions::fraction(SnapAction::rightThird), wide);
    EXPECT_EQ(l, (SnapRect{0, 0, 333, 500}));
    EXPECT_EQ(m, (SnapRect{333, 0, 334, 500}));
    EXPECT_EQ(r, (SnapRect{667, 0, 333, 500}));
}

TEST(SnapMathTest, CentringKeepsTheSizeAndShrinksAWindowLargerThanTheDisplay) {
    const SnapRect visible{0, 25, 1440, 875};
    EXPECT_EQ(*SnapMath::plan(SnapAction::center, {100, 100, 3000, 2000}, {screen({0, 0, 1440, 900}, visible)}), visible);
    EXPECT_EQ(SnapMath::centered({5, 5, 401, 300}, visible), (SnapRect{520, 313, 401, 300}));
}

TEST(SnapMathTest, TheScreenShowingMostOfTheWindowWins) {
    const std::vector<SnapScreen> two{screen({0, 0, 1000, 800}), screen({1000, 0, 1000, 800})};
    EXPECT_EQ(SnapMath::bestScreenIndex(two, {900, 100, 300, 300}), 1u);    // more on the right one
    EXPECT_EQ(SnapMath::bestScreenIndex(two, {900, 100, 200, 300}), 0u);    // equal parts: the first
    EXPECT_EQ(SnapMath::bestScreenIndex(two, {2500, 100, 100, 100}), 1u);   // on none: the nearest
    EXPECT_EQ(SnapMath::bestScreenIndex({}, {0, 0, 10, 10}), std::nullopt);
    EXPECT_EQ(SnapMath::screenIndex({1000, 400}, two), 0u);                 // the shared edge: the first
    EXPECT_EQ(SnapMath::screenIndex({-50, 400}, two), 0u);
    EXPECT_EQ(SnapMath::screenIndex({5000, 400}, {screen({0, 0, 10, 10})}), 0u);
    // Displays stacked exactly above each other are never neighbours.
    const std::vector<SnapScreen> stacked{screen({0, 0, 1000, 800}), screen({0, 800, 1000, 800})};
    EXPECT_EQ(SnapMath::nextScreenIndex(0, stacked, SnapDirection::leftward), std::nullopt);
    EXPECT_EQ(SnapMath::nextScreenIndex(0, stacked, SnapDirection::rightward), std::nullopt);
}

TEST(SnapMathTest, AHalfPressedAgainCrossesToTheNextDisplay) {
    const std::vector<SnapScreen> screens{screen({0, 0, 1440, 900}, SnapRect{0, 0, 1440, 875}),
                                          screen({1440, 0, 1920, 1080}, SnapRect{1440, 0, 1920, 1055})};
    // On B's left half (within 3 points): to A's right half.
    SnapRect window{1441, 1, 958, 1054};
    window = *SnapMath::plan(SnapAction::leftHalf, window, screens);
    EXPECT_EQ(window, (SnapRect{720, 0, 720, 875}));
    // Not at A's left half: snaps there.
    window = *SnapMath::plan(SnapAction::leftHalf, window, screens);
    EXPECT_EQ(window, (SnapRect{0, 0, 720, 875}));
    // Nothing left of A: stays.
    EXPECT_EQ(*SnapMath::plan(SnapAction::leftHalf, window, screens), window);
    // 4 points off the half: snapped to it rather than moved.
    EXPECT_EQ(*SnapMath::plan(SnapAction::leftHalf, {1444, 0, 960, 1055}, screens), (SnapRect{1440, 0, 960, 1055}));
    // Right half again on the rightmost display, maximise again: unchanged.
    EXPECT_EQ(*SnapMath::plan(SnapAction::rightHalf, {2400, 0, 960, 1055}, screens), (SnapRect{2400, 0, 960, 1055}));
    EXPECT_EQ(*SnapMath::plan(SnapAction::maximize, {0, 0, 1440, 875}, screens), (SnapRect{0, 0, 1440, 875}));
    // A right half pressed again on A crosses to B's left half.
    EXPECT_EQ(*SnapMath::plan(SnapAction::rightHalf, {720, 0, 720, 875}, screens), (SnapRect{1440, 0, 960, 1055}));
    EXPECT_EQ(SnapMath::plan(SnapAction::leftHalf, window, {}), std::nullopt);
}

TEST(SnapMathTest, AWindowWithResizeStepsOrLimitsCountsAsAtItsHalf) {
    const std::vector<SnapScreen> screens{screen({0, 0, 1000, 800}), screen({1000, 0, 1000, 800})};
    // A terminal with 7 x 13 cells stops short of the right display's left half (1000, 0, 500, 800).
    const WindowSizeRules cells{7, 13, 0, 0, 0, 0};
    const SnapRect terminal{1000, 12, 496, 788}; // top edge at 800, like the target
    EXPECT_EQ(*SnapMath::plan(SnapAction::leftHalf, terminal, screens, cells), (SnapRect{500, 0, 500, 800}));
    // Without its rules it is only snapped to the half again.
    EXPECT_EQ(*SnapMath::plan(SnapAction::leftHalf, terminal, screens), (SnapRect{1000, 0, 500, 800}));
    // A step short by a whole step or more is not at the half.
    EXPECT_FALSE(SnapMath::matchesTarget({1000, 0, 480, 800}, {1000, 0, 500, 800}, cells));
    // Held at its largest width.
    EXPECT_TRUE(SnapMath::matchesTarget({1000, 0, 400, 800}, {1000, 0, 500, 800}, WindowSizeRules{0, 0, 0, 0, 400, 0}));
    // Its left or top edge elsewhere: not there.
    EXPECT_FALSE(SnapMath::matchesTarget({1010, 12, 496, 788}, {1000, 0, 500, 800}, cells));
}

TEST(SnapMathTest, CustomLayoutsUseTheDisplayShowingMostOfTheWindow) {
    const std::vector<SnapScreen> screens{screen({0, 0, 1000, 800}), screen({1000, 0, 1000, 800})};
    EXPECT_EQ(*SnapMath::layoutFrame({0.1, 0.1, 0.8, 0.8}, {1200, 10, 100, 100}, screens), (SnapRect{1100, 80, 800, 640}));
    EXPECT_EQ(SnapMath::layoutFrame({0.1, 0.1, 0.8, 0.8}, {1200, 10, 100, 100}, {}), std::nullopt);
}

TEST(SnapMathTest, FlippingTwiceGivesTheStandardisedRectangle) {
    EXPECT_EQ(SnapMath::flip({10, 20, 100, 50}, 900), (SnapRect{10, 830, 100, 50}));
    EXPECT_EQ(SnapMath::flip(SnapMath::flip({10, 70, 100, -50}, 900), 900), (SnapRect{10, 20, 100, 50}));
    EXPECT_EQ(SnapMath::flipPoint({3, 4}, 900), (SnapPoint{3, 896}));
}

TEST(SnapMathTest, DragZones) {
    const SnapRect frame{0, 0, 1440, 900};
    struct Case {
        SnapPoint p;
        std::optional<SnapAction> zone;
    } cases[] = {
        {{30, 898}, SnapAction::topLeftQuarter},
        {{720, 898}, SnapAction::maximize},
        {{720, 3}, std::nullopt},              // the bottom edge alone
        {{-1, 450}, SnapAction::leftHalf},     // 1 point outside still counts
        {{-2, 450}, std::nullopt},
        {{1438, 450}, SnapAction::rightHalf},
        {{1438, 20}, SnapAction::bottomRightQuarter},
        {{2, 30}, SnapAction::bottomLeftQuarter},
        {{1410, 899}, SnapAction::topRightQuarter},
        {{720, 450}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SnapMath::dragZone(c.p, frame), c.zone) << c.p.x << "," << c.p.y;
    // On a shared edge, the display holding the pointer decides.
    const std::vector<SnapScreen> two{screen({0, 0, 1000, 800}), screen({1000, 0, 1000, 800})};
    EXPECT_EQ(SnapMath::dragZone({998, 400}, two[*SnapMath::screenIndex({998, 400}, two)].frame), SnapAction::rightHalf);
    EXPECT_EQ(SnapMath::dragZone({1002, 400}, two[*SnapMath::screenIndex({1002, 400}, two)].frame), SnapAction::leftHalf);
}

} // namespace
} // namespace tocka
