#pragma once
// The shape of what is drawn in an image: the pixels at or above an alpha threshold as a region,
// for windows that are opaque and shaped (X Shape) where no compositor blends translucent ones.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

namespace tocka {

// The pixels of `part` of the ARGB image whose alpha is at least `alphaThreshold` (0...255), as
// one-pixel-high spans moved by `offset`.
QRegion pixelRegion(const QImage& image, const QRect& part, QPoint offset, int alphaThreshold);

} // namespace tocka
