/*
 * Converts between desktop points and device pixels by scaling distances from the screen's
 * top-left corner, whose coordinates are the same in both units.
 */
#include "platform/ports/screens.h"

#include <cmath>

namespace tocka {

QRect ScreenInfo::pixelRect(const QRect& points) const {
    const QPoint origin = frame.topLeft();
    auto edge = [&](int point, int from) { return int(std::lround(from + (point - from) * scale)); };
    const int left = edge(points.x(), origin.x());
    const int top = edge(points.y(), origin.y());
    // Rounding edges rather than sizes keeps rectangles that touch in points touching in pixels.
    const int right = edge(points.x() + points.width(), origin.x());
    const int bottom = edge(points.y() + points.height(), origin.y());
    return QRect(left, top, right - left, bottom - top);
}

QPointF ScreenInfo::pointFromPixels(QPointF pixels) const {
    const QPointF origin = frame.topLeft();
    return origin + (pixels - origin) / scale;
}

} // namespace tocka
