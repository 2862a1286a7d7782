#pragma once
// Where resting the pointer opens the top-centre panel, where the panel goes, and how long the
// pointer must rest. Plain rectangle arithmetic in the desktop's point space with y growing
// upwards (a rectangle's top edge is its maxY); the app converts at its edge.
//
// The zone is the gap between the two unobscured top areas beside a camera housing when a
// screen reports both, else a 200 x 4 strip at the top centre that reaches 1 pt above the top
// edge, so a pointer pushed against the edge is inside. X11 reports no housing, so the app
// always passes no areas.

#include <optional>

namespace tocka {

struct NotchRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const NotchRect&) const = default;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
};

namespace NotchGeometry {

// The widest top-centre zone on a screen without a camera housing.
inline constexpr double fallbackWidth = 200;
// The least depth of the zone below the screen's top edge.
inline constexpr double minimumDepth = 3;

NotchRect hotZone(const std::optional<NotchRect>& topLeftArea, const std::optional<NotchRect>& topRightArea,
                  const NotchRect& screen);
// The panel of `width` x `height` under the zone: `gap` below a notch zone, or `gap` below
// `fallbackInset` from the screen's top when the zone is only 4 pt deep (no notch); centred under
// the zone, 8 pt inside the screen's sides (the right bound wins on a narrow screen); origin
// rounded half away from zero.
NotchRect panelFrame(double width, double height, const NotchRect& zone, const NotchRect& screen, double gap,
                     double fallbackInset);
// The smallest rectangle holding the panel and the zone, grown by `margin` on every side.
NotchRect keepOpenZone(const NotchRect& panel, const NotchRect& zone, double margin);
// All four edges inside; a coordinate that is not a number is outside.
bool contains(const NotchRect& rect, double x, double y);

} // namespace NotchGeometry

// One trigger once the pointer has rested in the zone for `delay` seconds: each hover fires at
// most once, at the first sample at least `delay` after entry; leaving (or reset) starts afresh.
// Allocates nothing.
struct HoverDwell {
    double delay = 0.4;
    std::optional<double> enteredAt;
    bool fired = false;

    explicit HoverDwell(double delaySeconds) : delay(delaySeconds) {}

    bool update(bool hovering, double now);
    void reset();
    bool isHovering() const { return enteredAt.has_value(); }
};

} // namespace tocka
