#include "render/icons/status_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace tocka {

QImage drawStatusIcon(StatusIconState state, int size, const QColor& ink) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QPointF centre(s * 0.5, s * 0.5);

    // Outer ring: the ripple. Full ink when on, faded when off.
    QColor ring = ink;
    if (state == StatusIconState::off) ring.setAlphaF(ink.alphaF() * 0.45);
    p.setPen(QPen(ring, std::max(1.0, s * 0.09)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, s * 0.38, s * 0.38);

    if (state == StatusIconState::recording) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE5, 0x48, 0x4D));
        p.drawEllipse(centre, s * 0.2, s * 0.2);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        p.drawEllipse(centre, s * 0.13, s * 0.13);
    }
    if (state == StatusIconState::off) {
        // A slash through the ring.
        p.setPen(QPen(ink, std::max(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.18, s * 0.82), QPointF(s * 0.82, s * 0.18));
    }
    return image;
}

} // namespace tocka
