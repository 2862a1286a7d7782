/*
 * Paints a scaled-down drawing through a cached image. setCard stores the canvas, scale and
 * drawing function, fixes the widget's size and drops picture_; the next paintEvent finds it null,
 * has draw render a new one and copies that to the widget. draw takes its dimensions from size(),
 * so the size must be fixed before the repaint.
 */
#include "app/settings/controls/card_preview.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace tocka {

CardPreview::CardPreview(const QString& accessibleName, QWidget* parent) : QWidget(parent) {
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The 1e-9 absorbs floating-point noise before rounding up: 100 × 1.1 comes out slightly above 110
// and would otherwise give 111, while 101 × 0.5 = 50.5 still gives 51.
QSize CardPreview::frameSize(QSize canvas, double scale) {
    return {int(std::ceil(canvas.width() * scale - 1e-9)), int(std::ceil(canvas.height() * scale - 1e-9))};
}

void CardPreview::setCard(QSize canvas, double scale, Drawing drawing) {
    canvas_ = canvas;
    scale_ = scale;
    drawing_ = std::move(drawing);
    setFixedSize(frameSize(canvas_, scale_));
    redraw();
}

void CardPreview::redraw() {
    picture_ = QImage();
    update();
}

QImage CardPreview::draw(qreal pixelRatio) const {
    const QSize frame = size();
    QImage image((QSizeF(frame) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    if (!drawing_ || canvas_.isEmpty()) return image;

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(frame)), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    // Scaled about the frame's centre, so a frame rounded up keeps the card in its middle.
    const QSizeF scaled = QSizeF(canvas_) * scale_;
    // The clip was set before this and stays in frame coordinates. A 50.5 px wide card in a 51 px
    // frame starts at 0.25.
    painter.translate((frame.width() - scaled.width()) / 2, (frame.height() - scaled.height()) / 2);
    painter.scale(scale_, scale_);
    drawing_(painter);
    return image;
}

void CardPreview::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio) picture_ = draw(ratio);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture_);
}

} // namespace tocka
