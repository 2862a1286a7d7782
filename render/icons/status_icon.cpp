#include "render/icons/status_icon.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QTransform>

namespace tocka {

namespace {

// The design's size in points; everything below is in its coordinates.
constexpr double kDesignSize = 18.0;
// The pointer's corners are given in unit coordinates (u, v) placed at (2 + 15u, 2 + 15v), each
// rounded with a radius of 13 × r.
constexpr double kUnitOrigin = 2.0;
constexpr double kUnitSpan = 15.0;
constexpr double kRadiusSpan = 13.0;
struct Corner {
    double u, v, r;
};
// In drawing order: tip, right wing, inner notch, tail.
constexpr std::array<Corner, 4> kCorners = {{
    {0.20, 0.10, 0.07},
    {0.86, 0.50, 0.09},
    {0.60, 0.61, 0.05},
    {0.49, 0.90, 0.09},
}};
// The click ring: the circle inscribed in the square at (0.8, 0.8) with side 5.
constexpr double kRingOrigin = 0.8;
constexpr double kRingSide = 5.0;
constexpr double kRingWidth = 1.2;
// Opacity of what is not active.
constexpr double kFaded = 0.45;
// The halo around the glyph: its width in design points and its strength.
constexpr double kHaloWidth = 1.0;
constexpr double kHaloStrength = 0.9;

QPointF cornerPoint(const Corner& c) { return {kUnitOrigin + kUnitSpan * c.u, kUnitOrigin + kUnitSpan * c.v}; }

double length(QPointF p) { return std::hypot(p.x(), p.y()); }

// Appends a line towards `corner` and an arc that rounds it with `radius`, tangent to the line
// from the path's current point to `corner` and to the line from `corner` to `next`. The arc is
// a cubic Bézier, which is exact to well under a hundredth of a pixel at these sizes.
void roundCorner(QPainterPath& path, QPointF corner, QPointF next, double radius) {
    const QPointF from = path.currentPosition();
    const QPointF a = (from - corner) / length(from - corner);
    const QPointF b = (next - corner) / length(next - corner);
    const double cosAngle = std::clamp(a.x() * b.x() + a.y() * b.y(), -1.0, 1.0);
    const double halfAngle = std::acos(cosAngle) / 2; // half the corner's inner angle
    const double sweep = M_PI - 2 * halfAngle;        // the arc's angle
    const double reach = radius / std::tan(halfAngle); // corner to each tangent point
    const QPointF t1 = corner + a * reach;
    const QPointF t2 = corner + b * reach;
    const double handle = 4.0 / 3.0 * std::tan(sweep / 4) * radius;
    path.lineTo(t1);
    path.cubicTo(t1 - a * handle, t2 - b * handle, t2);
}

QPainterPath designPointer() {
    std::array<QPointF, 4> p;
    for (size_t i = 0; i < p.size(); ++i) p[i] = cornerPoint(kCorners[i]);
    QPainterPath path;
    path.moveTo((p[3] + p[0]) / 2); // midway between the tail and the tip
    for (size_t i = 0; i < p.size(); ++i) roundCorner(path, p[i], p[(i + 1) % p.size()], kRadiusSpan * kCorners[i].r);
    path.closeSubpath();
    return path;
}

} // namespace

QColor statusIconHalo(const QColor& ink) {
    // Relative luminance (sRGB), to pick the tone farther from the ink.
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance =
        0.2126 * channel(ink.redF()) + 0.7152 * channel(ink.greenF()) + 0.0722 * channel(ink.blueF());
    return luminance > 0.18 ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

StatusIconGeometry statusIconGeometry(int size) {
    const double scale = size / kDesignSize;
    StatusIconGeometry g;
    g.pointer = QTransform::fromScale(scale, scale).map(designPointer());
    // The ring on whole pixels: a stroke of whole pixels whose outer edge starts and ends on
    // pixel boundaries, so its top, bottom and sides are not smeared over an extra pixel. The
    // pointer's edges are all slanted; it keeps its exact shape. The width rounds up a little
    // early: a 1.5 px stroke drawn 1 px wide looks too faint.
    const double width = std::max(1.0, std::floor(kRingWidth * scale + 0.6));
    const double outer = std::round(kRingSide * scale + kRingWidth * scale);
    const double centre = (kRingOrigin + kRingSide / 2) * scale;
    const double left = std::max(0.0, std::round(centre - outer / 2));
    g.ringCentre = QPointF(left + outer / 2, left + outer / 2);
    g.ringRadius = (outer - width) / 2;
    g.ringWidth = width;
    return g;
}

QImage drawStatusIcon(StatusIconState state, int size, const QColor& ink, bool ringActive) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size <= 0) return image;
    const StatusIconGeometry g = statusIconGeometry(size);
    const bool recording = state == StatusIconState::recording;
    const bool active = state == StatusIconState::on;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The halo first: a band of the ink's opposite tone just outside the glyph, so the icon
    // reads on a panel of any colour, whether or not it matches the palette tocka was given.
    QPainterPath ringBand;
    ringBand.addEllipse(g.ringCentre, g.ringRadius + g.ringWidth / 2, g.ringRadius + g.ringWidth / 2);
    QPainterPath ringHole;
    ringHole.addEllipse(g.ringCentre, g.ringRadius - g.ringWidth / 2, g.ringRadius - g.ringWidth / 2);
    ringBand = ringBand.subtracted(ringHole);
    const QPainterPath glyph = g.pointer.united(ringBand);
    QPainterPathStroker stroker;
    // At least a whole pixel wide, so the small sizes get an unbroken outline.
    stroker.setWidth(2 * std::max(1.0, kHaloWidth * size / kDesignSize));
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath halo = stroker.createStroke(glyph).united(glyph).subtracted(glyph);
    QColor haloColor = statusIconHalo(ink);
    haloColor.setAlphaF(ink.alphaF() * kHaloStrength * (active || recording ? 1.0 : kFaded));
    p.setPen(Qt::NoPen);
    p.setBrush(haloColor);
    p.drawPath(halo);

    QColor pointer = recording ? statusIconRecordingRed() : ink;
    pointer.setAlphaF(pointer.alphaF() * (active || recording ? 1.0 : kFaded));
    p.setPen(Qt::NoPen);
    p.setBrush(pointer);
    p.drawPath(g.pointer);

    QColor ring = ink;
    ring.setAlphaF(ink.alphaF() * (active || (recording && ringActive) ? 1.0 : kFaded));
    p.setPen(QPen(ring, g.ringWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(g.ringCentre, g.ringRadius, g.ringRadius);
    return image;
}

} // namespace tocka
