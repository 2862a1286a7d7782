/*
 * Computes the rectangles for the spotlight's hole and the magnifier's lens and source area, along
 * with the limits for the settings behind them. The functions keep no state and depend only on
 * their arguments and the header's constants.
 */
#include "core/spotlight/spotlight_geometry.h"

#include <algorithm>
#include <cmath>

namespace tocka {

std::string_view SpotlightModes::title(SpotlightMode mode) {
    return mode == SpotlightMode::magnifier ? "Magnifier lens" : "Spotlight (dim the rest)";
}

namespace SpotlightGeometry {

namespace {
double spotlightClampInto(double value, ClosedRange range, double fallback) {
    // NaN compares false with both bounds, so std::clamp would hand it back unchanged. Infinities
    // need no such case and land on a bound.
    if (std::isnan(value)) return fallback;
    return std::clamp(value, range.lower, range.upper);
}
} // namespace

double clampRadius(double radius) { return spotlightClampInto(radius, radiusRange, defaultRadius); }
double clampDim(double dim) { return spotlightClampInto(dim, dimRange, defaultDim); }
double clampZoom(double zoom) { return spotlightClampInto(zoom, zoomRange, 2.0); }

std::optional<Rect> holeRect(Point center, double radius, const Rect& screenFrame) {
    const double r = std::max(radius, 1.0);
    const Rect square{center.x - r, center.y - r, 2 * r, 2 * r};
    // Rectangles that only touch do not intersect; neither does an empty one.
    const bool intersects = screenFrame.width > 0 && screenFrame.height > 0 && square.minX() < screenFrame.maxX() &&
                            screenFrame.minX() < square.maxX() && square.minY() < screenFrame.maxY() &&
                            screenFrame.minY() < square.maxY();
    if (!intersects) return std::nullopt;
    // Relative to the screen's corner and not clipped to it. With a screen starting at x 1920, a
    // center at 1900 and radius 140, x is 1760 - 1920 = -160 and the width stays 280.
    return Rect{square.x - screenFrame.minX(), square.y - screenFrame.minY(), square.width, square.height};
}

bool needsRedraw(const std::optional<Point>& last, Point current, double threshold) {
    if (!last) return true;
    // The axes are tested separately: with a threshold of 4, a move of 3 on both does not count.
    return std::abs(last->x - current.x) >= threshold || std::abs(last->y - current.y) >= threshold;
}

Rect lensFrame(Point center, double radius, const Rect& screenFrame) {
    const double r = std::max(radius, 1.0);
    // Keeps the lens's center on the screen, while up to half of the lens may hang over an edge.
    // On a screen from 0 to 1920 with r 100, a center at 2000 gives x 1820, so the lens is
    // centered on 1920.
    const double x = std::min(screenFrame.maxX() - r, std::max(screenFrame.minX() - r, center.x - r));
    const double y = std::min(screenFrame.maxY() - r, std::max(screenFrame.minY() - r, center.y - r));
    return Rect{x, y, 2 * r, 2 * r};
}

Rect sourceRect(Point point, double radius, double zoom, Size displaySize) {
    // Written as a negated test so that NaN is caught along with zero and negative sizes; the
    // divisions below need a positive size. The answer is then the whole display.
    if (!(displaySize.width > 0) || !(displaySize.height > 0)) return Rect{0, 0, 1, 1};
    const double side = (radius >= 1 ? 2 * radius : 2) / std::max(zoom, 1.0);
    const double w = std::min(displaySize.width, side);
    const double h = std::min(displaySize.height, side);
    // At an edge the area is shifted, not shrunk, which keeps the magnification. Radius 140 at
    // zoom 2 gives a side of 140; on a 1400 by 700 display the point (0, 350) yields x 0, y 280 /
    // 700 = 0.4, width 0.1 and height 0.2.
    const double ox = std::min(displaySize.width - w, std::max(point.x - w / 2, 0.0));
    const double oy = std::min(displaySize.height - h, std::max(point.y - h / 2, 0.0));
    return Rect{ox / displaySize.width, oy / displaySize.height, w / displaySize.width, h / displaySize.height};
}

// Swaps between a top and a bottom origin: y 0.1 with height 0.2 becomes 1 - 0.3 = 0.7. Applying
// it twice restores the input, apart from rounding.
Rect flippedUnitRect(const Rect& rect) { return Rect{rect.minX(), 1 - rect.maxY(), rect.width, rect.height}; }

} // namespace SpotlightGeometry
} // namespace tocka
