#include "render/screenshot/image_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tocka::ImageFilters {

namespace {

// Box widths whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> boxRadiiForSigma(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) radii[i] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along rows of 4-channel pixels, edges clamped.
void boxRows(const std::uint8_t* src, std::uint8_t* dst, int width, int height, qsizetype stride, int radius) {
    const int span = 2 * radius + 1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = src + y * stride;
        std::uint8_t* out = dst + y * stride;
        int sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            const std::uint8_t* p = in + 4 * std::clamp(i, 0, width - 1);
            for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) out[4 * x + c] = std::uint8_t((sum[c] + span / 2) / span);
            const std::uint8_t* add = in + 4 * std::min(x + radius + 1, width - 1);
            const std::uint8_t* drop = in + 4 * std::max(x - radius, 0);
            for (int c = 0; c < 4; ++c) sum[c] += add[c] - drop[c];
        }
    }
}

// One box pass down the columns, a row at a time (cache friendly), edges clamped.
void boxColumns(const std::uint8_t* src, std::uint8_t* dst, int width, int height, qsizetype stride, int radius) {
    const int span = 2 * radius + 1;
    const int channels = 4 * width;
    std::vector<int> sum(std::size_t(channels), 0);
    for (int i = -radius; i <= radius; ++i) {
        const std::uint8_t* row = src + std::clamp(i, 0, height - 1) * stride;
        for (int c = 0; c < channels; ++c) sum[c] += row[c];
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = dst + y * stride;
        for (int c = 0; c < channels; ++c) out[c] = std::uint8_t((sum[c] + span / 2) / span);
        const std::uint8_t* add = src + std::min(y + radius + 1, height - 1) * stride;
        const std::uint8_t* drop = src + std::max(y - radius, 0) * stride;
        for (int c = 0; c < channels; ++c) sum[c] += add[c] - drop[c];
    }
}

} // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.isNull() || !(sigma > 0.3)) return a;
    QImage b(a.size(), QImage::Format_ARGB32_Premultiplied);
    if (b.isNull()) return {};
    const int w = a.width(), h = a.height();
    const qsizetype stride = a.bytesPerLine();
    for (int radius : boxRadiiForSigma(sigma)) {
        if (radius <= 0) continue;
        boxRows(a.constBits(), b.bits(), w, h, stride, radius);
        boxColumns(b.constBits(), a.bits(), w, h, stride, radius);
    }
    return a;
}

QImage pixelate(const QImage& image, int cell) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || cell <= 1) return out;
    const int w = out.width(), h = out.height();
    const qsizetype stride = out.bytesPerLine();
    std::uint8_t* bits = out.bits();
    // Cells counted from the bottom edge: the lowest band ends at h.
    for (int bottom = h; bottom > 0; bottom -= cell) {
        const int top = std::max(0, bottom - cell);
        for (int left = 0; left < w; left += cell) {
            const int right = std::min(w, left + cell);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = top; y < bottom; ++y) {
                const std::uint8_t* p = bits + y * stride + 4 * left;
                for (int x = left; x < right; ++x, p += 4)
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
            }
            const std::uint64_t count = std::uint64_t(bottom - top) * std::uint64_t(right - left);
            std::uint8_t mean[4];
            for (int c = 0; c < 4; ++c) mean[c] = std::uint8_t((sum[c] + count / 2) / count);
            for (int y = top; y < bottom; ++y) {
                std::uint8_t* p = bits + y * stride + 4 * left;
                for (int x = left; x < right; ++x, p += 4)
                    for (int c = 0; c < 4; ++c) p[c] = mean[c];
            }
        }
    }
    return out;
}

} // namespace tocka::ImageFilters
