/*
 * Checks the geometry that places the pet: an origin written as text and read back, frames built
 * from origins, and squares moved into a work area. Frames and origins measure y from opposite
 * edges of the primary area, so converting between them needs that area's height. The tests are
 * plain calls on fixed numbers and share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pet/pet_placement.h"

namespace tocka {
namespace {

using namespace PetPlacement;

TEST(PetPlacement, OriginTextReadsBackAndRejectsAnythingElse) {
    EXPECT_EQ(formatOrigin({1045, 24}), "{1045, 24}");
    EXPECT_EQ(formatOrigin({10.5, -0.0}), "{10.5, 0}");
    EXPECT_EQ(parseOrigin("{1045, 24}"), (PetPoint{1045, 24}));
    EXPECT_EQ(parseOrigin(" {-3.25,7} "), (PetPoint{-3.25, 7}));
    for (const std::string& bad : {std::string("{1e999, nan}"), std::string("{nan, 1}"), std::string("{1, 2, 3}"),
                                   std::string("1, 2"), std::string("{1 2}"), std::string("{, 2}"), std::string("{1x, 2}"),
                                   std::string(""), std::string("{inf, 0}"), "{" + std::string(1 << 20, '1') + ", 2}"})
        EXPECT_EQ(parseOrigin(bad), std::nullopt) << bad.substr(0, 40);
}

TEST(PetPlacement, FramesAndTheDefaultCorner) {
    const PetRect primary{0, 0, 1280, 800};
    // The default keeps 24 free on two sides: 1280 - 211 - 24 = 1045 and 800 - 182 - 24 = 594. The
    // origin's y is then 800 - 594 - 182 = 24.
    const PetRect panel = defaultFrame(211, 182, primary);
    EXPECT_EQ(panel, (PetRect{1045, 594, 211, 182}));
    EXPECT_EQ(originOfFrame(panel, primary), (PetPoint{1045, 24}));
    EXPECT_EQ(frameFromOrigin({1045, 24}, 211, 182, primary), panel);
    EXPECT_EQ(squareOf(panel, 96), (PetRect{1102.5, 680, 96, 96}));
}

TEST(PetPlacement, ASquareOffEveryWorkAreaMovesTheShortestWayIn) {
    const std::vector<PetRect> areas{{0, 0, 640, 800}, {640, 0, 640, 800}};
    struct Case {
        PetRect square;
        PetRect expected;
    };
    // At x 570 the square covers 70 of the first area and 26 of the second, so it goes to 640 - 96
    // = 544. At 610 the shares are 30 and 66, so it goes to 640.
    const std::vector<Case> cases{
        {{100, 100, 96, 96}, {100, 100, 96, 96}},   // wholly inside: stays
        {{570, 100, 96, 96}, {544, 100, 96, 96}},   // across two: into the one it overlaps most
        {{610, 100, 96, 96}, {640, 100, 96, 96}},
        {{2000, -500, 96, 96}, {544, 0, 96, 96}},   // on no area: into the primary's
        {{1250, 780, 96, 96}, {1184, 704, 96, 96}}, // past a corner
    };
    for (const Case& c : cases) EXPECT_EQ(fitSquare(c.square, areas), c.expected) << c.square.x;
    EXPECT_EQ(fitSquare({5000, 5000, 96, 96}, {}), (PetRect{5000, 5000, 96, 96}));
    EXPECT_TRUE(onAnyScreen({630, 0, 96, 96}, {{0, 0, 640, 800}}));
    // Touching an edge is not overlap.
    EXPECT_FALSE(onAnyScreen({640, 0, 96, 96}, {{0, 0, 640, 800}}));
}

} // namespace
} // namespace tocka
