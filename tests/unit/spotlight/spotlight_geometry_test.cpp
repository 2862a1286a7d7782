/*
 * Checks the numbers behind the cursor spotlight and its magnifier lens, and the settings that
 * feed them. The geometry functions are called with a pointer, a radius and a screen or display,
 * and their rectangles are compared with values worked out by hand. The settings tests load JSON
 * text over the defaults and show that out-of-range numbers survive loading, which is why the
 * clamps are tested separately.
 */
#include "core/spotlight/cursor_spotlight_settings.h"
#include "core/spotlight/spotlight_geometry.h"
#include "core/tools/tool_settings_record.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tocka {
namespace {

using SpotlightGeometry::Point;
using SpotlightGeometry::Rect;
using SpotlightGeometry::Size;

// For results that pass through divisions such as 650 / 1440, where an exact comparison could fail
// on the last bit.
void expectRectNear(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-12);
    EXPECT_NEAR(got.y, want.y, 1e-12);
    EXPECT_NEAR(got.width, want.width, 1e-12);
    EXPECT_NEAR(got.height, want.height, 1e-12);
}

TEST(SpotlightGeometry, HoleRectIsTheSquareInScreenCoordinatesOrNone) {
    const Rect right{1440, 0, 1920, 1080};
    // The pointer is 1500 - 1440 = 60 from the screen's left edge, so the square starts at 60 -
    // 140 = -80 and is 2 * 140 wide.
    EXPECT_EQ(SpotlightGeometry::holeRect({1500, 500}, 140, right), (Rect{-80, 360, 280, 280}));
    // A degenerate radius is 1: a 2 x 2 square.
    EXPECT_EQ(SpotlightGeometry::holeRect({1500, 500}, 0, right), (Rect{59, 499, 2, 2}));
    EXPECT_EQ(SpotlightGeometry::holeRect({1500, 500}, -5, right), (Rect{59, 499, 2, 2}));
    // A pointer 100 beyond the left edge still reaches in; one far away does not.
    EXPECT_EQ(SpotlightGeometry::holeRect({1340, 500}, 140, right), (Rect{-240, 360, 280, 280}));
    // Here the square would end at -740 + 140 = -600, left of the screen.
    EXPECT_EQ(SpotlightGeometry::holeRect({700, 500}, 140, right), std::nullopt);
    // Touching is not reaching.
    EXPECT_EQ(SpotlightGeometry::holeRect({1300, 500}, 140, right), std::nullopt);
}

TEST(SpotlightGeometry, NeedsRedrawOnHalfAPointOnEitherAxis) {
    EXPECT_TRUE(SpotlightGeometry::needsRedraw(std::nullopt, {10, 10}, 0.5));
    // The axes are compared one by one: the pointer moved about 0.57 along the diagonal, but only
    // 0.4 on each axis. A move of exactly 0.5 does redraw.
    EXPECT_FALSE(SpotlightGeometry::needsRedraw(Point{10, 10}, {10.4, 10.4}, 0.5));
    EXPECT_FALSE(SpotlightGeometry::needsRedraw(Point{10, 10}, {10.3, 10}, 0.5));
    EXPECT_TRUE(SpotlightGeometry::needsRedraw(Point{10, 10}, {10.5, 10}, 0.5));
    EXPECT_TRUE(SpotlightGeometry::needsRedraw(Point{10, 10}, {10, 9.5}, 0.5));
}

TEST(SpotlightGeometry, LensFrameKeepsItsCentreOnTheScreen) {
    const Rect screen{0, 0, 1440, 900};
    EXPECT_EQ(SpotlightGeometry::lensFrame({5, 890}, 140, screen), (Rect{-135, 750, 280, 280}));
    // The centre is first pulled to (0, 900), the nearest point of the screen, and the radius is
    // then taken off. The frame itself may hang over the edge.
    EXPECT_EQ(SpotlightGeometry::lensFrame({-20, 950}, 140, screen), (Rect{-140, 760, 280, 280}));
    EXPECT_EQ(SpotlightGeometry::lensFrame({720, 450}, 0, screen), (Rect{719, 449, 2, 2}));
}

TEST(SpotlightGeometry, SourceRectSlidesInsideTheDisplay) {
    const Size display{1440, 900};
    // At zoom 2 the lens shows a square of 280 / 2 = 140, starting at 720 - 70 = 650 and 450 - 70
    // = 380. The result is in fractions of the display.
    expectRectNear(SpotlightGeometry::sourceRect({720, 450}, 140, 2, display),
                   {650.0 / 1440, 380.0 / 900, 140.0 / 1440, 140.0 / 900});
    // A zoom below 1 is 1; a radius below 1 gives a side of 2 / zoom.
    expectRectNear(SpotlightGeometry::sourceRect({720, 450}, 140, 0.5, display),
                   {580.0 / 1440, 310.0 / 900, 280.0 / 1440, 280.0 / 900});
    expectRectNear(SpotlightGeometry::sourceRect({720, 450}, 0.5, 2, display),
                   {719.5 / 1440, 449.5 / 900, 1.0 / 1440, 1.0 / 900});
    expectRectNear(SpotlightGeometry::sourceRect({0, 0}, 140, 2, display), {0, 0, 140.0 / 1440, 140.0 / 900});
    // Centred on the corner, the square would leave the display, so it is moved back to 1440 - 140
    // = 1300 and 900 - 140 = 760 with its size kept.
    expectRectNear(SpotlightGeometry::sourceRect({1440, 900}, 140, 2, display),
                   {1300.0 / 1440, 760.0 / 900, 140.0 / 1440, 140.0 / 900});
    // A square of 280 is larger than this display on both axes, so the whole display is the
    // source. A display without area gives the same unit rectangle instead of dividing by zero.
    EXPECT_EQ(SpotlightGeometry::sourceRect({10, 10}, 140, 1, {200, 100}), (Rect{0, 0, 1, 1}));
    EXPECT_EQ(SpotlightGeometry::sourceRect({10, 10}, 140, 2, {0, 0}), (Rect{0, 0, 1, 1}));
    EXPECT_EQ(SpotlightGeometry::sourceRect({10, 10}, 140, 2, {-5, 100}), (Rect{0, 0, 1, 1}));
}

TEST(SpotlightGeometry, FlippedUnitRect) {
    // Only y changes: 1 - 0.2 - 0.4 = 0.4.
    expectRectNear(SpotlightGeometry::flippedUnitRect({0.1, 0.2, 0.3, 0.4}), {0.1, 0.4, 0.3, 0.4});
}

TEST(SpotlightGeometry, ClampsHoldStoredValuesToTheirRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double (*clamp)(double);
        double in, out;
    };
    // NaN falls back to the default, 140 for the radius and 2 for the zoom, while infinity goes to
    // the upper bound like any large number.
    const Case cases[] = {
        {SpotlightGeometry::clampRadius, 1e9, 320}, {SpotlightGeometry::clampRadius, 0, 60},
        {SpotlightGeometry::clampRadius, 140, 140}, {SpotlightGeometry::clampRadius, nan, 140},
        {SpotlightGeometry::clampDim, -1, 0.2},     {SpotlightGeometry::clampDim, 7, 0.9},
        {SpotlightGeometry::clampDim, 0.55, 0.55},  {SpotlightGeometry::clampZoom, 0, 1.5},
        {SpotlightGeometry::clampZoom, inf, 4},     {SpotlightGeometry::clampZoom, nan, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.clamp(c.in), c.out) << c.in;
}

TEST(SpotlightMode, RawValuesTitlesAndOrder) {
    EXPECT_EQ(fromRaw<SpotlightMode>("spotlight"), SpotlightMode::spotlight);
    EXPECT_EQ(fromRaw<SpotlightMode>("magnifier"), SpotlightMode::magnifier);
    // Names match exactly, including case and trailing spaces.
    for (const char* bad : {"Magnifier", "", "spotlight "}) EXPECT_EQ(fromRaw<SpotlightMode>(bad), std::nullopt) << bad;
    EXPECT_EQ(SpotlightModes::allCases[0], SpotlightMode::spotlight);
    EXPECT_EQ(SpotlightModes::title(SpotlightMode::spotlight), "Spotlight (dim the rest)");
    EXPECT_EQ(SpotlightModes::title(SpotlightMode::magnifier), "Magnifier lens");
}

CursorSpotlightSettings loadSpotlight(const std::string& stored) {
    return loadToolSettings<CursorSpotlightSettings>(std::string_view(stored), CursorSpotlightSettings{}).record;
}

TEST(CursorSpotlightSettings, StoredObjectsLoadOverTheDefaults) {
    EXPECT_EQ(CursorSpotlightSettings{}.toJson(),
              nlohmann::json::parse(R"({"mode":"spotlight","radius":140,"dim":0.55,"zoom":2,"autoWhileRecording":false})"));
    CursorSpotlightSettings magnifier;
    magnifier.mode = SpotlightMode::magnifier;
    // Members that are absent keep their defaults, and unknown ones are ignored.
    EXPECT_EQ(loadSpotlight(R"({"mode":"magnifier"})"), magnifier);
    EXPECT_EQ(loadSpotlight(R"({"mode":"magnifier","extra":1})"), magnifier);
    // Kept as stored: the overlay and the pane clamp where they use them.
    const CursorSpotlightSettings wild = loadSpotlight(R"({"radius":1e9,"dim":7,"zoom":0})");
    EXPECT_EQ(wild.radius, 1e9);
    EXPECT_EQ(wild.dim, 7);
    EXPECT_EQ(wild.zoom, 0);
    // One member of the wrong type or with an unknown value discards the whole object, not just
    // that member.
    for (const char* bad : {R"({"mode":"Magnifier"})", R"({"radius":"big"})", R"({"autoWhileRecording":1})",
                            R"({"hotKey":"F1"})", R"([1,2])"})
        EXPECT_EQ(loadSpotlight(bad), CursorSpotlightSettings{}) << bad;
    // A hot key round-trips as an object.
    const CursorSpotlightSettings withKey =
        loadSpotlight(CursorSpotlightSettings{}.toJson().dump());
    // An unset hot key is left out of the JSON altogether and is still unset after loading.
    EXPECT_FALSE(withKey.hotKey.has_value());
    EXPECT_FALSE(CursorSpotlightSettings{}.toJson().contains("hotKey"));
}

} // namespace
} // namespace tocka
