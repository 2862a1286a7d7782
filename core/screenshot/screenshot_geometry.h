#pragma once
// The arithmetic the screenshot document, the renderer, the canvas and the editor agree on, so a
// mark is hit, measured and drawn in exactly the same place everywhere. Everything is in pixels
// of the captured image (origin at its top-left corner, y down) unless a function says
// otherwise; rectangles are an origin plus a size.

#include <vector>

namespace tocka {

struct ShotPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ShotPoint&) const = default;
};

struct ShotSize {
    double width = 0;
    double height = 0;
    bool operator==(const ShotSize&) const = default;
};

struct ShotRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ShotRect&) const = default;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    // Origin moved by -g and both sides grown by 2g.
    ShotRect grown(double g) const { return {x - g, y - g, width + 2 * g, height + 2 * g}; }
    // The left and top edges belong to the rectangle, the right and bottom edges do not.
    bool contains(ShotPoint p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
};

namespace ScreenshotGeometry {

// The normalised rectangle spanned by two points.
ShotRect rect(ShotPoint a, ShotPoint b);
// The distance from p to the closest point of the segment s-e; a segment of length 0 measures
// to s.
double distanceToSegment(ShotPoint p, ShotPoint s, ShotPoint e);
// min(0.6 × length, max(14, 4 × lineWidth)).
double arrowHeadLength(double lineWidth, double length);
// The arrow's outline, seven points: the tapering shaft's tail corner, its neck, the head's back
// corner, the tip, and back down the other side. Empty when the arrow is 0.5 long or shorter.
std::vector<ShotPoint> arrowPolygon(ShotPoint from, ShotPoint to, double lineWidth);
// The rectangle moved, and shrunk where it is larger, so that it lies inside the bounds.
ShotRect clamp(const ShotRect& rect, const ShotRect& bounds);
// The zoom that fits content into the available space, never above `maximum`; 1 when any of the
// four lengths is not positive.
double fitScale(double contentWidth, double contentHeight, double availableWidth, double availableHeight,
                double maximum);
// min(half the shorter side, 12 × scale).
double spotlightCornerRadius(const ShotRect& rect, double scale);

} // namespace ScreenshotGeometry

} // namespace tocka
