/*
 * Builds each style from concentric circles around the mark's centre, painted in order so that
 * later ones lie on top. Small lambdas set pen and brush before each ring or disc, so no shape
 * inherits the look of the one before, and one save and restore around the switch keeps these
 * changes from the caller.
 */
#include "render/screenshot/marks/ripple_mark_painter.h"

#include <algorithm>

#include <QRadialGradient>

#include "render/screenshot/screenshot_renderer.h"

namespace tocka {

namespace {

QRectF circleOf(QPointF centre, double diameter) {
    return {centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter};
}

} // namespace

void paintMark(QPainter& painter, const RippleMark& mark, const Annotation& annotation) {
    const double D = mark.diameter;
    const double v = std::max(annotation.lineWidth, 1.0);
    const QPointF centre(mark.center.x, mark.center.y);
    // The factor multiplies the alpha of the mark's own colour, so a translucent colour stays
    // proportionally fainter.
    auto tint = [&](double factor) { return ScreenshotRenderer::color(annotation.color, factor); };
    auto ring = [&](double diameter, double width, double factor) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tint(factor), width));
        painter.drawEllipse(circleOf(centre, diameter));
    };
    auto disc = [&](double diameter, double factor) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint(factor));
        painter.drawEllipse(circleOf(centre, diameter));
    };
    painter.save();
    switch (mark.style) {
    case RippleStyle::ring:
        // The stroke is centred on its ellipse, so the diameter gives up one width: D = 40 and v =
        // 4 draw a 36 ellipse whose outer edge lands on 40.
        ring(D - v, v, 0.9);
        disc(0.7 * D, 0.18);
        // The centre dot grows with the mark but stays wider than the line: D = 100 and v = 4 give
        // 16, D = 20 gives 6.4.
        disc(std::max(1.6 * v, 0.16 * D), 0.95);
        break;
    case RippleStyle::doubleRing:
        ring(D - v, v, 0.9);
        ring(0.62 * D, 0.75 * v, 0.7);
        disc(std::max(1.6 * v, 0.16 * D), 0.95);
        break;
    case RippleStyle::glow: {
        QRadialGradient glow(centre, 0.5 * D);
        glow.setColorAt(0, tint(0.75));
        glow.setColorAt(0.55, tint(0.25));
        glow.setColorAt(1, tint(0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(circleOf(centre, D));
        ring(0.8 * D, std::max(0.5 * v, 1.0), 0.7);
        break;
    }
    case RippleStyle::dot: disc(0.45 * D, 0.85); break;
    }
    painter.restore();
}

} // namespace tocka
