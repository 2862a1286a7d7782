/*
 * Picks the filtered copy the mark asks for and paints it through a clip, telling the caller
 * whether that copy existed.
 */
#include "render/screenshot/marks/redact_painter.h"

#include "render/screenshot/screenshot_renderer.h"

namespace tocka {

bool paintRedaction(QPainter& painter, const RedactMark& mark, const RedactionImages& images, const QRectF& imageRect) {
    const std::optional<QImage>& copy = mark.pixelate ? images.pixelated : images.blurred;
    if (!copy || copy->isNull()) return false;
    const QRectF area = QRectF(imageRect.x() + mark.rect.x, imageRect.y() + mark.rect.y, mark.rect.width,
                               mark.rect.height)
                            .intersected(imageRect);
    // A redaction wholly outside the image has nothing to paint, which still counts as success.
    if (area.isEmpty()) return true;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform); // the blurred copy is smaller than the image
    // The whole copy is stretched over the whole image rectangle, so its content lines up whatever
    // its resolution; the clip alone limits what shows.
    painter.drawImage(imageRect, *copy);
    painter.restore();
    return true;
}

} // namespace tocka
