#include "core/notch/notch_geometry.h"

#include <algorithm>
#include <cmath>

namespace tocka {

namespace NotchGeometry {

NotchRect hotZone(const std::optional<NotchRect>& topLeftArea, const std::optional<NotchRect>& topRightArea,
                  const NotchRect& screen) {
    if (topLeftArea && topRightArea && topRightArea->minX() > topLeftArea->maxX()) {
        const double depth = std::max(minimumDepth, std::max(topLeftArea->height, topRightArea->height));
        return {topLeftArea->maxX(), screen.maxY() - depth, topRightArea->minX() - topLeftArea->maxX(), depth + 1};
    }
    const double width = std::min(screen.width, fallbackWidth);
    return {screen.midX() - width / 2, screen.maxY() - minimumDepth, width, minimumDepth + 1};
}

NotchRect panelFrame(double width, double height, const NotchRect& zone, const NotchRect& screen, double gap,
                     double fallbackInset) {
    double top = zone.height > 4 ? zone.minY() : screen.maxY() - fallbackInset;
    top -= gap;
    double x = zone.midX() - width / 2;
    x = std::max(x, screen.minX() + 8);
    x = std::min(x, screen.maxX() - width - 8);
    // std::round rounds halves away from zero.
    return {std::round(x), std::round(top - height), width, height};
}

NotchRect keepOpenZone(const NotchRect& panel, const NotchRect& zone, double margin) {
    const double minX = std::min(panel.minX(), zone.minX()) - margin;
    const double minY = std::min(panel.minY(), zone.minY()) - margin;
    const double maxX = std::max(panel.maxX(), zone.maxX()) + margin;
    const double maxY = std::max(panel.maxY(), zone.maxY()) + margin;
    return {minX, minY, maxX - minX, maxY - minY};
}

bool contains(const NotchRect& rect, double x, double y) {
    // Comparisons with NaN are false, so a point that is not a number is outside.
    return rect.minX() <= x && x <= rect.maxX() && rect.minY() <= y && y <= rect.maxY();
}

} // namespace NotchGeometry

bool HoverDwell::update(bool hovering, double now) {
    if (!hovering) {
        reset();
        return false;
    }
    if (!enteredAt) enteredAt = now;
    if (fired) return false;
    // A nanosecond of slack: times far from zero lose the last bits of a difference (an entry at
    // 1000.0 s and a check at 1000.4 s differ by 0.39999999999998 s).
    if (now - *enteredAt + 1e-9 >= delay) {
        fired = true;
        return true;
    }
    return false;
}

void HoverDwell::reset() {
    enteredAt.reset();
    fired = false;
}

} // namespace tocka
