#include "render/screenshot/shadow.h"

#include <algorithm>
#include <cmath>

#include "render/screenshot/image_filters.h"

namespace tocka::ScreenshotShadow {

void draw(QPainter& painter, const QRectF& area, double offsetDown, double blur, double alpha,
          const std::function<void(QPainter&)>& paint) {
    if (!(blur >= 0) || !(alpha > 0) || area.isEmpty()) return;
    // Device pixels, the device's pixel ratio included (a widget on a 2x screen paints in points).
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform toDevice = painter.deviceTransform();
    const double zoom = std::hypot(toDevice.m11(), toDevice.m12());
    const double sigma = blur / 2 * zoom;
    const int pad = int(std::ceil(3 * sigma)) + 2;
    QRectF device = toDevice.mapRect(area);
    // Nothing beyond the device (plus the blur's reach) can show: keep the mask that small.
    if (painter.device()) {
        const QRectF visible = QRectF(0, 0, painter.device()->width() * ratio, painter.device()->height() * ratio)
                                   .adjusted(-pad, -pad - offsetDown * zoom, pad, pad);
        device = device.intersected(visible);
    }
    if (device.isEmpty()) return;
    QRect bounds = device.toAlignedRect().adjusted(-pad, -pad, pad, pad);
    // A shadow holds no detail finer than its blur: it is made at a fraction of the device
    // resolution and drawn back enlarged, smoothly, which looks the same for a small part of the
    // work. A wide one (the frame's) at about σ ÷ 4 device pixels to one mask pixel; a mark's,
    // from σ 2 on, at half resolution (its blur still σ 1 mask pixel or more).
    const int factor = sigma >= 8 ? int(sigma / 4) : sigma >= 2 ? 2 : 1;
    // Mask pixels sit on a grid of `factor` device pixels from the device's origin, so a shape
    // casts the same shadow wherever it is drawn on the grid.
    const auto gridBelow = [factor](int v) { return v >= 0 ? v / factor * factor : -((-v + factor - 1) / factor * factor); };
    bounds.setLeft(gridBelow(bounds.left()));
    bounds.setTop(gridBelow(bounds.top()));
    const QSize maskSize((bounds.width() + factor - 1) / factor, (bounds.height() + factor - 1) / factor);
    // Black at `alpha` everywhere the shape covers: the mask needs its coverage alone.
    QImage mask(maskSize, QImage::Format_Alpha8);
    if (mask.isNull()) return;
    mask.fill(0);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.setTransform(toDevice * QTransform::fromTranslate(-bounds.x(), -bounds.y()) *
                        QTransform::fromScale(1.0 / factor, 1.0 / factor));
        paint(mp);
        mp.resetTransform();
        mp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        mp.fillRect(mask.rect(), QColor::fromRgbF(0, 0, 0, float(alpha)));
    }
    const QImage shadow = ImageFilters::gaussianBlur(mask, sigma / factor);
    // Drawn back through the painter's own transform onto exactly the device pixels it was made for.
    const QRectF made(QPointF(bounds.topLeft()), QSizeF(maskSize) * factor);
    const QRectF target = toDevice.inverted().mapRect(made.translated(0, offsetDown * zoom));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, shadow);
    painter.restore();
}

} // namespace tocka::ScreenshotShadow
