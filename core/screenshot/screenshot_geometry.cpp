/*
 * Computes the shapes and limits of marks from its arguments alone, with no shared state, so equal
 * input gives equal geometry to each caller.
 */
#include "core/screenshot/screenshot_geometry.h"

#include <algorithm>
#include <cmath>

namespace tocka::ScreenshotGeometry {

ShotRect rect(ShotPoint a, ShotPoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

double distanceToSegment(ShotPoint p, ShotPoint s, ShotPoint e) {
    const double dx = e.x - s.x;
    const double dy = e.y - s.y;
    const double lengthSquared = dx * dx + dy * dy;
    ShotPoint q = s;
    // Guards the division when both ends coincide. Clamping t makes points beyond an end measure
    // to that end: for s (0, 0), e (10, 0) and p (13, 4), t is 1.3, held to 1, and the distance is
    // 5.
    if (lengthSquared > 0) {
        const double t = std::clamp(((p.x - s.x) * dx + (p.y - s.y) * dy) / lengthSquared, 0.0, 1.0);
        q = {s.x + t * dx, s.y + t * dy};
    }
    return std::hypot(p.x - q.x, p.y - q.y);
}

double arrowHeadLength(double lineWidth, double length) {
    return std::min(0.6 * length, std::max(14.0, 4 * lineWidth));
}

std::vector<ShotPoint> arrowPolygon(ShotPoint from, ShotPoint to, double lineWidth) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // Must come before the divisions by length; the negated test turns away NaN too.
    if (!(length > 0.5)) return {};
    const ShotPoint u{(to.x - from.x) / length, (to.y - from.y) / length};
    const ShotPoint n{-u.y, u.x};
    const double front = std::max(0.5 * lineWidth, 0.5);
    const double tail = 0.45 * front;
    const double head = arrowHeadLength(lineWidth, length);
    // With line width 4 and length 100 the head is 16: its back corners lie 16 behind the tip and
    // 9.92 to each side, the neck 13.12 behind it, which notches the head's back.
    const ShotPoint neck{to.x - 0.82 * head * u.x, to.y - 0.82 * head * u.y};
    const ShotPoint base{to.x - head * u.x, to.y - head * u.y};
    const double wing = 0.62 * head;
    auto at = [](ShotPoint p, ShotPoint dir, double k) { return ShotPoint{p.x + k * dir.x, p.y + k * dir.y}; };
    return {at(from, n, tail), at(neck, n, front), at(base, n, wing), to,
            at(base, n, -wing), at(neck, n, -front), at(from, n, -tail)};
}

ShotRect clamp(const ShotRect& rect, const ShotRect& bounds) {
    const double width = std::min(rect.width, bounds.width);
    const double height = std::min(rect.height, bounds.height);
    // Uses the width already cut to the bounds, so the far limit does not fall before the near
    // one. Within 0 to 100, a rectangle at 80 with width 50 moves to 50.
    const double x = std::min(std::max(rect.x, bounds.x), bounds.maxX() - width);
    const double y = std::min(std::max(rect.y, bounds.y), bounds.maxY() - height);
    return {x, y, width, height};
}

double fitScale(double contentWidth, double contentHeight, double availableWidth, double availableHeight,
                double maximum) {
    if (!(contentWidth > 0) || !(contentHeight > 0) || !(availableWidth > 0) || !(availableHeight > 0)) return 1;
    return std::min({maximum, availableWidth / contentWidth, availableHeight / contentHeight});
}

double spotlightCornerRadius(const ShotRect& rect, double scale) {
    return std::min(0.5 * std::min(rect.width, rect.height), 12 * scale);
}

} // namespace tocka::ScreenshotGeometry
