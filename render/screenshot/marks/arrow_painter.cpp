/*
 * Turns the outline points into one closed path, then gives the same drawing lambda to the shadow
 * helper first and to the painter second, so the shadow lies beneath and both use one shape.
 */
#include "render/screenshot/marks/arrow_painter.h"

#include <algorithm>

#include <QPainterPath>

#include "render/screenshot/screenshot_renderer.h"
#include "render/screenshot/shadow.h"

namespace tocka {

void paintMark(QPainter& painter, const ArrowMark& mark, const Annotation& annotation) {
    const double w = annotation.lineWidth;
    const std::vector<ShotPoint> outline = ScreenshotGeometry::arrowPolygon(mark.from, mark.to, w);
    // An empty outline has no first point to start the path from.
    if (outline.empty()) return;
    QPainterPath path(QPointF(outline[0].x, outline[0].y));
    for (std::size_t i = 1; i < outline.size(); ++i) path.lineTo(outline[i].x, outline[i].y);
    path.closeSubpath();
    const QColor c = ScreenshotRenderer::color(annotation.color);
    const QPen pen(c, std::max(0.25 * w, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    auto fillAndStroke = [&](QPainter& p) {
        p.setPen(pen);
        p.setBrush(c);
        p.drawPath(path);
    };
    // A centred stroke reaches half its width past the path, so a full width leaves room: at w = 8
    // the pen is 2 wide and sticks out by 1, inside bounds grown by 2.
    const double reach = pen.widthF();
    ScreenshotShadow::draw(painter, path.boundingRect().adjusted(-reach, -reach, reach, reach), 0.2 * w, 0.6 * w, 0.25,
                           fillAndStroke);
    painter.save();
    fillAndStroke(painter);
    painter.restore();
}

} // namespace tocka
