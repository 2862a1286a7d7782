/*
 * Checks how scroll input from a device becomes scroll events: legacy button presses turn into
 * whole lines, valuator changes into continuous points. What setDevice() stored for a device
 * decides, axis by axis, which of the two counts, so that one turn of the wheel is not told twice.
 * The first two tests run tables of cases against the devices built by table(), with lines() and
 * points() making the expected events; the last one changes a single device's entry step by step.
 */
#include "platform/linux/scroll_valuators.h"

#include <vector>

#include <gtest/gtest.h>

namespace tocka {
namespace {

using Axis = ScrollValuators::Axis;
using Value = ScrollValuators::ValuatorValue;

// Axis 1 is vertical and axis 2 horizontal; positive means up or left, so button 4 gives (1, 0)
// and button 7 gives (0, -1).
PointerEvent lines(int64_t axis1, int64_t axis2) {
    PointerEvent e;
    e.kind = PointerEvent::Kind::scroll;
    e.lineDeltaAxis1 = axis1;
    e.lineDeltaAxis2 = axis2;
    return e;
}

PointerEvent points(double axis1, double axis2) {
    PointerEvent e;
    e.kind = PointerEvent::Kind::scroll;
    e.continuous = true;
    e.pointDeltaAxis1 = axis1;
    e.pointDeltaAxis2 = axis2;
    return e;
}

constexpr int kWheel = 8;     // a classic wheel mouse: legacy buttons only
constexpr int kTouchpad = 11; // vertical valuator 2 (increment 15), horizontal valuator 3 (increment 15)
constexpr int kVerticalOnly = 12; // vertical valuator 2 (increment 120), no horizontal one
constexpr int kInverted = 13; // vertical valuator 2 with a negative increment

ScrollValuators table() {
    ScrollValuators s;
    // Each entry holds the valuator's number, whether it is vertical, and the change in value that
    // makes one notch. kWheel gets no entry at all, which is what makes its buttons count.
    const std::vector<Axis> touchpad{{2, true, 15}, {3, false, 15}};
    const std::vector<Axis> verticalOnly{{2, true, 120}};
    const std::vector<Axis> inverted{{2, true, -15}};
    s.setDevice(kTouchpad, touchpad);
    s.setDevice(kVerticalOnly, verticalOnly);
    s.setDevice(kInverted, inverted);
    return s;
}

TEST(ScrollValuators, LegacyButtonsAreLinesUnlessTheDeviceScrollsWithValuators) {
    const ScrollValuators s = table();
    struct Case {
        int device;
        int button;
        bool emulated;
        std::optional<PointerEvent> expected;
    };
    const std::vector<Case> cases{
        {kWheel, 4, false, lines(1, 0)},
        {kWheel, 5, false, lines(-1, 0)},
        {kWheel, 6, false, lines(0, 1)},
        {kWheel, 7, false, lines(0, -1)},
        {kWheel, 1, false, std::nullopt},        // not a scroll button
        {kWheel, 8, false, std::nullopt},
        {kWheel, 4, true, std::nullopt},         // made up by the server
        {kTouchpad, 4, false, std::nullopt},     // the valuators already told
        {kTouchpad, 7, false, std::nullopt},
        {kVerticalOnly, 5, false, std::nullopt},
        {kVerticalOnly, 6, false, lines(0, 1)},  // no horizontal valuator: the button is the news
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.fromButtonPress(c.device, c.button, c.emulated), c.expected)
            << "device " << c.device << ", button " << c.button << (c.emulated ? ", emulated" : "");
}

TEST(ScrollValuators, ValuatorsAreContinuousPointsOneNotchALine) {
    const ScrollValuators s = table();
    const double line = ScrollValuators::kPointsPerLine;
    struct Case {
        const char* what;
        int device;
        std::vector<Value> values;
        std::optional<PointerEvent> expected;
    };
    // The expected delta is -(change / increment) * line. A change of -7.5 with increment 15 gives
    // +line / 2; 15 with increment 120 gives -line / 8; 15 with increment -15 flips the sign to
    // +line.
    const std::vector<Case> cases{
        {"a notch down", kTouchpad, {{2, 15}}, points(-line, 0)},
        {"half a notch up", kTouchpad, {{2, -7.5}}, points(line / 2, 0)},
        {"right", kTouchpad, {{3, 30}}, points(0, -2 * line)},
        {"both axes, pointer axes ignored", kTouchpad, {{0, 3}, {1, -4}, {2, 15}, {3, -15}}, points(-line, line)},
        {"a high-resolution eighth", kVerticalOnly, {{2, 15}}, points(-line / 8, 0)},
        {"inverted axis", kInverted, {{2, 15}}, points(line, 0)},
        {"only pointer motion", kTouchpad, {{0, 3}, {1, -4}}, std::nullopt},
        {"zero change", kTouchpad, {{2, 0}}, std::nullopt},
        {"no values", kTouchpad, {}, std::nullopt},
        {"a device without scroll valuators", kWheel, {{2, 15}}, std::nullopt},
    };
    // The ratios used (1, 2, 1/2 and 1/8) are exact in a double, so comparing without a tolerance
    // works.
    for (const Case& c : cases) EXPECT_EQ(s.fromValuators(c.device, c.values), c.expected) << c.what;
}

TEST(ScrollValuators, DevicesAreReplacedAndForgotten) {
    ScrollValuators s;
    EXPECT_TRUE(s.empty());
    const std::vector<Axis> unusable{{2, true, 0}}; // an increment of 0 cannot be scaled
    // With its only axis unusable the device is not stored, and its buttons keep working as on a
    // plain wheel.
    s.setDevice(5, unusable);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.fromButtonPress(5, 4, false), lines(1, 0));

    const std::vector<Axis> horizontal{{3, false, 10}};
    // A second call replaces the whole entry instead of adding to it, so the device now has a
    // horizontal axis only.
    s.setDevice(5, horizontal);
    EXPECT_FALSE(s.scrollsWithValuators(5, true));
    EXPECT_TRUE(s.scrollsWithValuators(5, false));
    const std::vector<Value> vertical{{2, 10}};
    EXPECT_EQ(s.fromValuators(5, vertical), std::nullopt); // valuator 2 is no longer a scroll axis

    // An empty list removes the device, and button 7, covered by valuator 3 until now, gives a
    // line again.
    s.setDevice(5, {});
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.fromButtonPress(5, 7, false), lines(0, -1));
}

} // namespace
} // namespace tocka
