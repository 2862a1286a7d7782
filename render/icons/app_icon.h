#pragma once
// The app's icon, drawn in code: a rounded square in the brand orange holding the tray icon's
// glyph (a pointer with a small click ring at its tip) in cream. Shapes are vectors, so the icon
// stays crisp at any size and scale.

#include <QImage>
#include <QRectF>

class QPainter;

namespace tocka {

// Paints the icon into `rect` (a square is assumed; a wider or taller one is filled centred).
void paintAppIcon(QPainter& painter, const QRectF& rect);

// The icon as an image of `size` device pixels square, transparent around the rounded square.
QImage drawAppIcon(int size);

} // namespace tocka
