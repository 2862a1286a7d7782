#include "render/icons/app_icon.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/click/ripple_look.h"
#include "render/icons/status_icon.h"

namespace tocka {

namespace {

QColor hexColor(std::string_view hex, QColor fallback) {
    const std::optional<RGBA> rgba = RGBA::fromHex(hex);
    if (!rgba) return fallback;
    return QColor::fromRgbF(float(rgba->r), float(rgba->g), float(rgba->b), float(rgba->a));
}

// Proportions of the icon, as fractions of its side.
constexpr double kInset = 0.04;       // room for the edge's antialiasing
constexpr double kCornerRadius = 0.2; // of the rounded square
constexpr double kGlyphSpan = 0.58;   // the glyph's larger extent
// The tray icon's glyph is taken at this size, large enough that its pixel snapping vanishes,
// and scaled down.
constexpr int kGlyphReference = 1800;

} // namespace

void paintAppIcon(QPainter& painter, const QRectF& rect) {
    const double side = std::min(rect.width(), rect.height());
    if (side <= 0) return;
    const QPointF origin(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    auto at = [&](double x, double y) { return origin + QPointF(x * side, y * side); };

    const QColor orange = hexColor(Brand::orange, QColor::fromRgbF(1.0f, 0.35f, 0.12f));
    const QColor deep = hexColor(Brand::orangeDeep, orange.darker(115));
    const QColor cream = hexColor(Brand::cream, QColor(0xFB, 0xF7, 0xF0));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The square: brand orange, a shade deeper towards the bottom.
    const QRectF square(at(kInset, kInset), at(1 - kInset, 1 - kInset));
    QLinearGradient fill(square.topLeft(), square.bottomLeft());
    fill.setColorAt(0, orange);
    fill.setColorAt(1, deep);
    QPainterPath body;
    body.addRoundedRect(square, kCornerRadius * side, kCornerRadius * side);
    painter.fillPath(body, fill);

    // The tray icon's glyph, pointer and click ring, centred in cream.
    const StatusIconGeometry glyph = statusIconGeometry(kGlyphReference);
    const double ringOuter = glyph.ringRadius + glyph.ringWidth / 2;
    const QRectF bounds = glyph.pointer.boundingRect().united(
        QRectF(glyph.ringCentre - QPointF(ringOuter, ringOuter), QSizeF(2 * ringOuter, 2 * ringOuter)));
    const double scale = kGlyphSpan * side / std::max(bounds.width(), bounds.height());
    painter.translate(square.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(cream);
    painter.drawPath(glyph.pointer);
    painter.setPen(QPen(cream, glyph.ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(glyph.ringCentre, glyph.ringRadius, glyph.ringRadius);

    painter.restore();
}

QImage drawAppIcon(int size) {
    QImage image(std::max(size, 1), std::max(size, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAppIcon(painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}

} // namespace tocka
