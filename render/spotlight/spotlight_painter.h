#pragma once
// The spotlight's shade as pixels: black at the dim's alpha everywhere but a circle (the hole),
// with a faint white ring just inside its edge, written straight into a premultiplied image so a
// move repaints the old and new hole squares without paths, clip masks or the raster engine's
// worker threads.

#include <QImage>
#include <QRectF>

namespace tocka {

struct SpotlightShade {
    QRectF hole;          // the circle's bounding square, in image pixels; empty: no hole
    double dim = 0.55;    // the shade's alpha, 0…1
    double ringAlpha = 0.35;
    double ringWidth = 1.5; // image pixels
    double ringInset = 1;   // from the hole's edge to the ring's middle line, image pixels
};

// Writes the shade into `image` (QImage::Format_ARGB32_Premultiplied) over the pixels inside
// `area` (image pixels, clipped to the image), replacing what was there. `origin` is where the
// image's top-left pixel lies in the hole's coordinates. Allocates nothing.
void compositeSpotlightShade(QImage& image, const QRect& area, QPoint origin, const SpotlightShade& shade);

} // namespace tocka
