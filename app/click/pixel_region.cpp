/*
 * Turns an image's alpha channel into a region by scanning each row for runs of sufficiently
 * opaque pixels.
 */
#include "app/click/pixel_region.h"

#include <vector>

namespace tocka {

QRegion pixelRegion(const QImage& image, const QRect& part, QPoint offset, int alphaThreshold) {
    const QRect area = part.intersected(image.rect());
    std::vector<QRect> spans; // sorted by y then x, as QRegion::setRects wants
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = area.left();
        while (x <= area.right()) {
            while (x <= area.right() && qAlpha(row[x]) < alphaThreshold) ++x;
            // With threshold 48 and alphas 0, 60, 60, 10 from the left edge, from is 1 and x stops
            // at 3, giving a span 2 wide.
            const int from = x;
            while (x <= area.right() && qAlpha(row[x]) >= alphaThreshold) ++x;
            if (x > from) spans.emplace_back(offset.x() + from - area.left(), offset.y() + y - area.top(), x - from, 1);
        }
    }
    QRegion region;
    if (!spans.empty()) region.setRects(spans.data(), int(spans.size()));
    return region;
}

} // namespace tocka
