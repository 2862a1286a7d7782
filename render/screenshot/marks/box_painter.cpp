/*
 * Strokes one rounded rectangle straight onto the painter and restores its pen and brush
 * afterwards.
 */
#include "render/screenshot/marks/box_painter.h"

#include <algorithm>

#include "render/screenshot/screenshot_renderer.h"

namespace tocka {

void paintMark(QPainter& painter, const BoxMark& mark, const Annotation& annotation) {
    const QRectF rect(mark.rect.x, mark.rect.y, mark.rect.width, mark.rect.height);
    // Limited to half the shorter side and never negative: a 40 × 20 box asking for 15 gets 10.
    const double radius = std::max(0.0, std::min(0.5 * std::min(rect.width(), rect.height()), mark.cornerRadius));
    painter.save();
    painter.setPen(QPen(ScreenshotRenderer::color(annotation.color), annotation.lineWidth, Qt::SolidLine, Qt::SquareCap,
                        Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

} // namespace tocka
