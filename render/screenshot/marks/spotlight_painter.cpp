/*
 * Gathers all spotlights into one path of holes and fills the rest of the image in a single draw,
 * so overlapping spotlights never darken anything twice.
 */
#include "render/screenshot/marks/spotlight_painter.h"

#include <QPainterPath>

namespace tocka {

void paintSpotlights(QPainter& painter, const std::vector<const SpotlightMark*>& spotlights, const QRectF& imageRect,
                     double scale) {
    // Without this return, no spotlights would mean no holes, and the whole image would be dimmed.
    if (spotlights.empty()) return;
    QPainterPath holes;
    // With the default odd-even rule, the overlap of two spotlights would count as outside and be
    // dimmed.
    holes.setFillRule(Qt::WindingFill);
    for (const SpotlightMark* spot : spotlights) {
        const double radius = ScreenshotGeometry::spotlightCornerRadius(spot->rect, scale);
        holes.addRoundedRect(QRectF(imageRect.x() + spot->rect.x, imageRect.y() + spot->rect.y, spot->rect.width,
                                    spot->rect.height),
                             radius, radius);
    }
    QPainterPath dim;
    dim.addRect(imageRect);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
    painter.drawPath(dim.subtracted(holes.simplified()));
    painter.restore();
}

} // namespace tocka
