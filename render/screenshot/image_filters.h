#pragma once
// Our own pixel filters for the screenshot studio: a Gaussian blur (three box passes, edges
// clamped so they do not fade) and cell pixelation aligned to the image's bottom-left corner.
// Both work on QImage::Format_ARGB32_Premultiplied and return a new image of the same size; the
// blur also keeps an alpha-only picture (QImage::Format_Alpha8, a shadow's mask) alpha-only.

#include <QImage>

namespace tocka::ImageFilters {

// Blur of standard deviation `sigma` pixels; pixels beyond the edges repeat the edge.
QImage gaussianBlur(const QImage& image, double sigma);
// The image `factor` times smaller (rounded up): each pixel the mean of the factor × factor
// block it stands for (blocks at the right and bottom edges may be cut).
QImage shrink(const QImage& image, int factor);
// Squares of `cell` pixels, each the average of the pixels it covers; the cells line up with
// the bottom-left corner (the top row and right column of cells may be cut).
QImage pixelate(const QImage& image, int cell);

} // namespace tocka::ImageFilters
