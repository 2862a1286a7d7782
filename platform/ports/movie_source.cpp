/*
 * Composes export frames and words export errors. compositeFrame starts from black, takes its
 * source rectangle from cropArea, stretches that over the whole frame and draws the overlay last,
 * unscaled, so it lies on top. Nothing is kept between calls.
 */
#include "platform/ports/movie_source.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace tocka {

std::string ExportError::message() const {
    switch (kind) {
    case Kind::noVideo: return "That recording has no video track.";
    case Kind::cancelled: return "Export cancelled.";
    case Kind::failed: break;
    }
    return "Export failed: " + detail;
}

QRectF MovieSource::cropArea(const ZoomState::Rect& crop, QSizeF sourceSize) {
    const double w = sourceSize.width(), h = sourceSize.height();
    double cw = crop.width * w, ch = crop.height * h;
    double cx = (crop.x + crop.width / 2) * w, cy = (crop.y + crop.height / 2) * h;
    // NaN would pass through std::clamp unchanged, so the whole picture is substituted first.
    if (!std::isfinite(cw) || !std::isfinite(ch) || !std::isfinite(cx) || !std::isfinite(cy)) {
        cw = w, ch = h, cx = w / 2, cy = h / 2;
    }
    // The lower bound is capped at the picture's own size because std::clamp needs ordered bounds.
    // In a picture 1000 wide, a crop at x 0 of width 0.01 is 10 pixels, widened to 16; its centre
    // 5 puts the left edge at -3, moved to 0.
    cw = std::clamp(cw, std::min(kSmallestCropPixels, w), w);
    ch = std::clamp(ch, std::min(kSmallestCropPixels, h), h);
    return QRectF(std::clamp(cx - cw / 2, 0.0, w - cw), std::clamp(cy - ch / 2, 0.0, h - ch), cw, ch);
}

QImage MovieSource::compositeFrame(const QImage& source, const ZoomState::Rect& crop, QSize renderSize,
                                   const std::optional<ExportOverlay::Placed>& overlay) {
    QImage frame(renderSize, QImage::Format_RGB32);
    if (frame.isNull()) return frame;
    frame.fill(Qt::black);
    const double w = source.width(), h = source.height();
    if (w > 0 && h > 0) {
        const QRectF from = cropArea(crop, QSizeF(w, h));
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (from == QRectF(0, 0, w, h) && renderSize == source.size()) painter.drawImage(QPoint(0, 0), source);
        else painter.drawImage(QRectF(QPointF(0, 0), QSizeF(renderSize)), source, from);
    }
    if (overlay && !overlay->image.isNull()) {
        // Only the part inside the frame is blended.
        const QRect inside = QRect(overlay->topLeft, overlay->image.size()) & frame.rect();
        if (!inside.isEmpty()) {
            QPainter painter(&frame);
            // An overlay placed at x -10 is drawn at 0, starting from its own column 10.
            painter.drawImage(inside.topLeft(), overlay->image, inside.translated(-overlay->topLeft));
        }
    }
    return frame;
}

} // namespace tocka
