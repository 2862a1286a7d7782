#pragma once
// Counts what a window shows, for tests of drawn windows (overlays, previews).

#include <cstdlib>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace tocka {

// Pixels of `window` within `radius` of (cx, cy) (window coordinates) that carry `color`, each
// channel within `tolerance`, at a visible alpha.
inline int colouredPixels(QWidget* window, int cx, int cy, int radius, const QColor& color, int tolerance) {
    const QImage image = window->grab(QRect(cx - radius, cy - radius, 2 * radius, 2 * radius))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) > 40 && std::abs(qRed(px) - color.red()) <= tolerance &&
                std::abs(qGreen(px) - color.green()) <= tolerance && std::abs(qBlue(px) - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}

} // namespace tocka
