/*
 * Paints the shade row by row as three kinds of run: plain dark outside the circle, fully clear
 * pixels inside it, and a band around the edge computed pixel by pixel. Rows that miss the circle
 * are one dark fill. Distances are taken in the hole's coordinates, reached by adding `origin` to
 * an image pixel's position.
 */
#include "render/spotlight/spotlight_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tocka {

namespace {

std::uint32_t spotlightPremultiplied(double alpha, double white) {
    // `white` of the pixel's colour is white light (premultiplied), the rest black.
    const auto a = std::uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    // A premultiplied channel may not exceed its alpha, so white is capped at `a`. Alpha 0.55 with
    // no white gives 140, the pixel 0x8C000000.
    const auto w = std::min(a, std::uint32_t(std::lround(std::clamp(white, 0.0, 1.0) * 255)));
    return (a << 24) | (w << 16) | (w << 8) | w;
}

} // namespace

void compositeSpotlightShade(QImage& image, const QRect& area, QPoint origin, const SpotlightShade& shade) {
    const QRect box = area.intersected(image.rect());
    if (box.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied) return;
    const double dim = std::clamp(shade.dim, 0.0, 1.0);
    const std::uint32_t dark = spotlightPremultiplied(dim, 0);
    const bool holed = !shade.hole.isEmpty();
    const double cx = shade.hole.center().x(), cy = shade.hole.center().y();
    const double radius = shade.hole.width() / 2;
    const double ringMid = radius - shade.ringInset, ringHalf = shade.ringWidth / 2;
    // Pixels farther than this from the centre are plain shade; nearer than `inner`, clear.
    const double outer = radius + 1, inner = std::max(0.0, ringMid - ringHalf - 1);
    const qsizetype stride = image.bytesPerLine();
    uchar* bits = image.bits();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bits + qsizetype(y) * stride);
        // The half pixel measures from the pixel's centre, as `dx` does below.
        const double dy = y + origin.y() + 0.5 - cy;
        if (!holed || std::abs(dy) >= outer) {
            std::fill(row + box.left(), row + box.right() + 1, dark);
            continue;
        }
        // The row's band around the circle's edge: [bandFrom, bandTo) in the hole's x.
        const double reach = std::sqrt(outer * outer - dy * dy);
        const double clear = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0;
        const int left = box.left(), right = box.right() + 1;
        auto toImage = [&](double holeX) { return std::clamp(int(std::floor(holeX - origin.x())), left, right); };
        const int bandFrom = toImage(cx - reach), bandTo = std::min(right, toImage(cx + reach) + 1);
        // Both ends round inward, so a pixel only partly in the clear disc goes to `edge`. Without
        // a clear stretch both ends collapse to `bandTo`, and the first `edge` call paints the
        // whole band.
        int clearFrom = clear > 0 ? toImage(cx - clear) + 1 : bandTo, clearTo = clear > 0 ? toImage(cx + clear) : bandTo;
        clearFrom = std::clamp(clearFrom, bandFrom, bandTo);
        clearTo = std::clamp(clearTo, clearFrom, bandTo);
        std::fill(row + left, row + bandFrom, dark);
        std::fill(row + bandTo, row + right, dark);
        std::fill(row + clearFrom, row + clearTo, 0u);
        auto edge = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                const double dx = x + origin.x() + 0.5 - cx;
                const double d = std::sqrt(dx * dx + dy * dy);
                // Coverage ramps over one pixel: half at d == radius, none half a pixel inside,
                // full half a pixel outside.
                const double shadeCover = std::clamp(d - radius + 0.5, 0.0, 1.0);
                const double ringCover = std::clamp(ringHalf + 0.5 - std::abs(d - ringMid), 0.0, 1.0) * shade.ringAlpha;
                // The ring (white) over the shade (black at dim × cover).
                row[x] = spotlightPremultiplied(ringCover + dim * shadeCover * (1 - ringCover), ringCover);
            }
        };
        edge(bandFrom, clearFrom);
        edge(clearTo, bandTo);
    }
}

} // namespace tocka
