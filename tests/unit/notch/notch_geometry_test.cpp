/*
 * Checks the rectangles around a screen notch and the timer that decides when a hover has lasted
 * long enough. The hot zone comes from the screen and its two top areas, the panel frame is placed
 * under that zone, and the keep-open zone surrounds both. HoverDwell is separate and keeps state
 * between samples, so the order of its calls matters.
 */
#include "core/notch/notch_geometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tocka {
namespace {

using NotchGeometry::contains;
using NotchGeometry::hotZone;
using NotchGeometry::keepOpenZone;
using NotchGeometry::panelFrame;

// y grows upwards, so the top edge is at 982.
const NotchRect kLaptop{0, 0, 1512, 982};

// Two areas with a gap give a zone across it: x from 660 to 860, and 982 - 944 + 1 = 39 high, one
// point past the top. Otherwise it is 200 by 4 at the top centre, x = (1512 - 200) / 2 = 656, or
// narrower if the screen is.
TEST(NotchGeometryTest, HotZoneBetweenTheAreasOrAtTheTopCentre) {
    const NotchRect left{0, 944, 660, 38};
    const NotchRect right{860, 944, 652, 38};
    struct Case {
        const char* name;
        std::optional<NotchRect> left, right;
        NotchRect screen, zone;
    } cases[] = {
        {"notch", left, right, kLaptop, {660, 944, 200, 39}},
        {"left area only", left, std::nullopt, kLaptop, {656, 979, 200, 4}},
        {"right area only", std::nullopt, right, kLaptop, {656, 979, 200, 4}},
        {"touching areas", left, NotchRect{660, 944, 852, 38}, kLaptop, {656, 979, 200, 4}},
        {"shallow areas keep the least depth", NotchRect{0, 980, 660, 2}, NotchRect{860, 980, 652, 2}, kLaptop,
         {660, 979, 200, 4}},
        {"plain screen", std::nullopt, std::nullopt, {0, 0, 1920, 1080}, {860, 1077, 200, 4}},
        {"narrow screen", std::nullopt, std::nullopt, {0, 0, 150, 600}, {0, 597, 150, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(hotZone(c.left, c.right, c.screen), c.zone) << c.name;
}

// The frame is centred under the zone: 660 + 100 - 160 = 600, and 944 - 6 - 180 = 758. Without a
// real notch its top lies 6 + 24 = 30 below the screen top. A margin of 8 holds at the sides;
// where both cannot fit, the right one wins: 300 - 320 - 8 = -28.
TEST(NotchGeometryTest, PanelFrameSitsUnderTheZoneInsideTheScreen) {
    const NotchRect plain{0, 0, 1920, 1080};
    const NotchRect plainZone = hotZone(std::nullopt, std::nullopt, plain);
    struct Case {
        const char* name;
        double width;
        NotchRect zone, screen, frame;
    } cases[] = {
        {"under a notch", 320, {660, 944, 200, 39}, kLaptop, {600, 758, 320, 180}},
        {"30 pt below a plain top", 320, plainZone, plain, {800, 870, 320, 180}},
        {"a 4 pt notch counts as none", 320, {660, 979, 200, 4}, kLaptop, {600, 772, 320, 180}},
        {"left bound", 320, {0, 1077, 200, 4}, plain, {8, 870, 320, 180}},
        {"right bound wins on a narrow screen", 320, {50, 1077, 200, 4}, {0, 0, 300, 1080}, {-28, 870, 320, 180}},
        {"half rounds away from zero", 320, {660.5, 944, 200, 39}, kLaptop, {601, 758, 320, 180}},
        {"negative half", 1, {-100, 944, 200, 39}, {-1000, 0, 2000, 982}, {-1, 758, 1, 180}},
    };
    for (const Case& c : cases) EXPECT_EQ(panelFrame(c.width, 180, c.zone, c.screen, 6, 24), c.frame) << c.name;
}

TEST(NotchGeometryTest, KeepOpenZoneAndContainsCountEveryEdge) {
    // The box around both rectangles, grown by 16 on each side: the top is 944 + 39 + 16 = 999 and
    // the bottom 742, so 257 high.
    EXPECT_EQ(keepOpenZone({600, 758, 320, 180}, {660, 944, 200, 39}, 16), (NotchRect{584, 742, 352, 257}));
    const NotchRect r{0, 0, 10, 10};
    EXPECT_TRUE(contains(r, 10, 10));
    EXPECT_TRUE(contains(r, 0, 0));
    EXPECT_FALSE(contains(r, 10.01, 5));
    EXPECT_FALSE(contains(r, std::numeric_limits<double>::quiet_NaN(), 5));
    EXPECT_FALSE(contains(r, 5, std::numeric_limits<double>::quiet_NaN()));
}

TEST(HoverDwellTest, FiresOncePerHover) {
    HoverDwell dwell(0.4);
    // The third sample fires at 0.4 s and later ones stay silent until the hover ends. After the
    // break, time counts from 102.0.
    const struct {
        bool hovering;
        double at;
        bool fires;
    } samples[] = {{true, 100.0, false}, {true, 100.3, false}, {true, 100.4, true},  {true, 101.0, false},
                   {false, 101.1, false}, {true, 102.0, false}, {true, 102.4, true}};
    for (const auto& s : samples) EXPECT_EQ(dwell.update(s.hovering, s.at), s.fires) << s.at;
    EXPECT_TRUE(dwell.isHovering());
    dwell.reset();
    EXPECT_FALSE(dwell.isHovering());
    EXPECT_FALSE(dwell.update(true, 200.0));
    EXPECT_TRUE(dwell.update(true, 200.4));

    // A clock far from zero, advanced in steps: the sum lands a hair short of the delay.
    HoverDwell late(0.4);
    EXPECT_FALSE(late.update(true, 1000.0));
    // The elapsed time needs a small tolerance here, or this hover would miss its moment.
    EXPECT_TRUE(late.update(true, 1000.0 + 0.3 + 0.1));

    // A zero delay fires on the first sample, but still only once.
    HoverDwell instant(0);
    EXPECT_TRUE(instant.update(true, 5));
    EXPECT_FALSE(instant.update(true, 6));
}

} // namespace
} // namespace tocka
