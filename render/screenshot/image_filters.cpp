#include "render/screenshot/image_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace tocka::ImageFilters {

namespace {

// From this many pixels on, a blur runs in bands on a few threads.
constexpr qint64 kBandedBlurPixels = qint64(1) << 18;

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

// The rounded mean of a box, (sum + span / 2) / span, by a multiply and a shift, exact for the
// sums of 8-bit values: with inverse = ⌊2^k / span⌋ + 1 the quotient is right while
// (sum + span / 2) × span < 2^k. 32-bit products (k = 24) serve spans below 256, 64-bit ones
// (k = 32) spans below 4096; larger boxes divide.
struct BoxMean32 {
    std::uint32_t half, inverse;
    std::uint8_t operator()(std::uint32_t sum) const { return std::uint8_t(((sum + half) * inverse) >> 24); }
};
struct BoxMean64 {
    std::uint32_t half;
    std::uint64_t inverse;
    std::uint8_t operator()(std::uint32_t sum) const {
        return std::uint8_t((std::uint64_t(sum + half) * inverse) >> 32);
    }
};
struct BoxMeanDivided {
    std::uint32_t half, span;
    std::uint8_t operator()(std::uint32_t sum) const { return std::uint8_t((sum + half) / span); }
};

template <typename Pass>
void withBoxMean(int span, Pass pass) {
    const auto half = std::uint32_t(span / 2);
    if (span < 256) pass(BoxMean32{half, std::uint32_t((1u << 24) / unsigned(span) + 1)});
    else if (span < 4096) pass(BoxMean64{half, (std::uint64_t(1) << 32) / std::uint64_t(span) + 1});
    else pass(BoxMeanDivided{half, std::uint32_t(span)});
}

// Runs work(begin, end) over [0, count) split into bands on a few threads at once (the calling
// thread takes the first band); bands hold at least `grain` items.
template <typename Work>
void inFilterBands(int count, int grain, const Work& work) {
    const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const int bands = std::clamp(count / std::max(grain, 1), 1, cores);
    if (bands == 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(bands - 1));
    const auto edge = [&](int band) { return int(std::int64_t(count) * band / bands); };
    for (int band = 1; band < bands; ++band) helpers.emplace_back([&work, from = edge(band), to = edge(band + 1)] { work(from, to); });
    work(0, edge(1));
    for (std::thread& helper : helpers) helper.join();
}

// One box pass along rows [top, bottom) of pixels of `Channels` bytes, edges clamped.
template <int Channels, typename Mean>
void boxRows(const Mean& mean, const std::uint8_t* src, std::uint8_t* dst, int width, int top, int bottom,
             qsizetype stride, int radius) {
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* in = src + y * stride;
        std::uint8_t* out = dst + y * stride;
        std::uint32_t sum[Channels] = {};
        for (int i = -radius; i <= radius; ++i) {
            const std::uint8_t* p = in + Channels * std::clamp(i, 0, width - 1);
            for (int c = 0; c < Channels; ++c) sum[c] += p[c];
        }
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < Channels; ++c) out[Channels * x + c] = mean(sum[c]);
            const std::uint8_t* add = in + Channels * std::min(x + radius + 1, width - 1);
            const std::uint8_t* drop = in + Channels * std::max(x - radius, 0);
            for (int c = 0; c < Channels; ++c) sum[c] += std::uint32_t(add[c]) - std::uint32_t(drop[c]);
        }
    }
}

// One box pass down the columns of the bytes [first, last) of every row, a row at a time (cache
// friendly), edges clamped.
template <typename Mean>
void boxColumns(const Mean& mean, const std::uint8_t* src, std::uint8_t* dst, int height, int first, int last,
                qsizetype stride, int radius) {
    const int channels = last - first;
    std::vector<std::uint32_t> sums(std::size_t(channels), 0);
    std::uint32_t* sum = sums.data();
    src += first;
    dst += first;
    for (int i = -radius; i <= radius; ++i) {
        const std::uint8_t* row = src + std::clamp(i, 0, height - 1) * stride;
        for (int c = 0; c < channels; ++c) sum[c] += row[c];
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = dst + y * stride;
        const std::uint8_t* add = src + std::min(y + radius + 1, height - 1) * stride;
        const std::uint8_t* drop = src + std::max(y - radius, 0) * stride;
        for (int c = 0; c < channels; ++c) {
            out[c] = mean(sum[c]);
            sum[c] += std::uint32_t(add[c]) - std::uint32_t(drop[c]);
        }
    }
}

// The three box passes over an image of `Channels` bytes a pixel, in place (`b` is scratch).
template <int Channels>
void blurInPlace(QImage& a, QImage& b, double sigma) {
    const int w = a.width(), h = a.height();
    const qsizetype stride = a.bytesPerLine();
    const int rowBytes = Channels * w;
    // A small picture (a mark's shadow) is blurred on this thread alone: starting helpers would
    // cost more than they save.
    const bool banded = qint64(w) * h >= kBandedBlurPixels;
    const int lines = (rowBytes + 63) / 64;
    const int rowGrain = banded ? 64 : h;
    const int columnGrain = banded ? 16 : lines;
    for (int radius : boxRadiiForSigma(sigma)) {
        if (radius <= 0) continue;
        withBoxMean(2 * radius + 1, [&](const auto& mean) {
            const std::uint8_t* from = a.constBits();
            std::uint8_t* to = b.bits();
            inFilterBands(h, rowGrain, [&](int top, int bottom) {
                boxRows<Channels>(mean, from, to, w, top, bottom, stride, radius);
            });
            // Columns in bands of whole cache lines (64 bytes), so no two threads write one line.
            const std::uint8_t* back = b.constBits();
            std::uint8_t* into = a.bits();
            inFilterBands(lines, columnGrain, [&](int first, int last) {
                boxColumns(mean, back, into, h, 64 * first, std::min(64 * last, rowBytes), stride, radius);
            });
        });
    }
}

} // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
    const bool alphaOnly = image.format() == QImage::Format_Alpha8;
    QImage a = alphaOnly ? image.copy() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.isNull() || !(sigma > 0.3)) return a;
    QImage b(a.size(), a.format());
    if (b.isNull()) return {};
    if (alphaOnly) blurInPlace<1>(a, b, sigma);
    else blurInPlace<4>(a, b, sigma);
    return a;
}

QImage shrink(const QImage& image, int factor) {
    const QImage in = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (in.isNull() || factor <= 1) return in;
    const int w = in.width(), h = in.height();
    QImage out((w + factor - 1) / factor, (h + factor - 1) / factor, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    inFilterBands(out.height(), 8, [&](int first, int last) {
        std::vector<std::uint32_t> sums(std::size_t(4 * out.width()));
        for (int row = first; row < last; ++row) {
            std::fill(sums.begin(), sums.end(), 0u);
            const int top = row * factor, bottom = std::min(h, top + factor);
            for (int y = top; y < bottom; ++y) {
                const std::uint8_t* p = in.constScanLine(y);
                std::uint32_t* sum = sums.data();
                for (int x = 0; x < w; sum += 4) {
                    for (const int end = std::min(w, x + factor); x < end; ++x, p += 4)
                        for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            }
            std::uint8_t* o = out.scanLine(row);
            for (int column = 0; column < out.width(); ++column) {
                const std::uint32_t count =
                    std::uint32_t(bottom - top) * std::uint32_t(std::min(w, (column + 1) * factor) - column * factor);
                for (int c = 0; c < 4; ++c) o[4 * column + c] = std::uint8_t((sums[std::size_t(4 * column + c)] + count / 2) / count);
            }
        }
    });
    return out;
}

QImage pixelate(const QImage& image, int cell) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || cell <= 1) return out;
    const int w = out.width(), h = out.height();
    const qsizetype stride = out.bytesPerLine();
    std::uint8_t* bits = out.bits();
    // Cells counted from the bottom edge: the lowest band ends at h. Bands of cells on a few threads.
    const int cellRows = (h + cell - 1) / cell;
    inFilterBands(cellRows, 4, [&](int firstRow, int lastRow) {
        for (int cellRow = firstRow; cellRow < lastRow; ++cellRow) {
            const int bottom = h - cellRow * cell;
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
    });
    return out;
}

} // namespace tocka::ImageFilters
