#include "platform/linux/yuv420_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tocka {
namespace yuv420 {
namespace {

// BT.709 in limited range, from 0…255 RGB: luma 16…235, chroma 16…240 around 128.
constexpr double kYr = 0.2126 * 219 / 255, kYg = 0.7152 * 219 / 255, kYb = 0.0722 * 219 / 255;
constexpr double kUr = -0.2126 / 1.8556 * 224 / 255, kUg = -0.7152 / 1.8556 * 224 / 255, kUb = 0.5 * 224 / 255;
constexpr double kVr = 0.5 * 224 / 255, kVg = -0.7152 / 1.5748 * 224 / 255, kVb = -0.0722 / 1.5748 * 224 / 255;

std::uint8_t yuvByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// The filter of one axis: for each output sample, the first source sample it reads and its
// weights (fixed point, summing to 1 << kWeightBits), all windows `taps` wide and inside the source.
constexpr int kWeightBits = 14;
struct AxisFilter {
    int taps = 1;
    std::vector<int> first;
    std::vector<std::int32_t> weights; // taps per output sample
};

// Keys' cubic with a = -0.6, the curve of FFmpeg's own bicubic scaler.
double cubicWeight(double x) {
    constexpr double a = -0.6;
    x = std::abs(x);
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

AxisFilter axisFilter(double start, double span, int sourceLength, int outputLength) {
    AxisFilter f;
    const double step = span / outputLength;
    const double widen = std::max(1.0, step); // shrinking: the kernel stretched over the step
    f.taps = std::min(sourceLength, int(std::ceil(4 * widen)) + 1);
    f.first.resize(std::size_t(outputLength));
    f.weights.assign(std::size_t(outputLength) * std::size_t(f.taps), 0);
    std::vector<double> w(std::size_t(f.taps));
    for (int i = 0; i < outputLength; ++i) {
        const double centre = start + (i + 0.5) * step - 0.5;
        const int reach = int(std::floor(centre - 2 * widen)) + 1;
        const int first = std::clamp(reach, 0, sourceLength - f.taps);
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0;
        for (int k = 0; k < f.taps; ++k) {
            const int x = reach + k;
            const double weight = cubicWeight((x - centre) / widen);
            w[std::size_t(std::clamp(x, 0, sourceLength - 1) - first)] += weight; // edges repeat
            sum += weight;
        }
        std::int32_t* out = &f.weights[std::size_t(i) * std::size_t(f.taps)];
        std::int32_t total = 0;
        int largest = 0;
        for (int k = 0; k < f.taps; ++k) {
            out[k] = std::int32_t(std::lround(w[std::size_t(k)] / (sum != 0 ? sum : 1) * (1 << kWeightBits)));
            total += out[k];
            if (out[k] > out[largest]) largest = k;
        }
        out[largest] += (1 << kWeightBits) - total;
        f.first[std::size_t(i)] = first;
    }
    return f;
}

// One plane: each source row the crop reads is filtered across once (kept with 6 bits of
// fraction), then every output row is the weighted sum of a few of those rows, worked in blocks
// of 16 samples so the compiler can use vector instructions.
constexpr int kBlock = 16;
constexpr int kKeptBits = 6;

// The two loops below are where an export's crop spends its time; GCC vectorises them fully
// only at -O3, whatever the build's level.
#if defined(__GNUC__) && !defined(__clang__)
#define TOCKA_YUV_VECTORISED __attribute__((optimize("O3")))
#else
#define TOCKA_YUV_VECTORISED
#endif

TOCKA_YUV_VECTORISED void filterAcross(const std::uint8_t* line, const AxisFilter& across, int toWidth, std::int16_t* out) {
    constexpr int shift = kWeightBits - kKeptBits;
    const std::int32_t* w = across.weights.data();
    const int taps = across.taps;
    for (int x = 0; x < toWidth; ++x, w += taps) {
        const std::uint8_t* from = line + across.first[std::size_t(x)];
        std::int32_t sum = 0;
        for (int k = 0; k < taps; ++k) sum += w[k] * from[k];
        out[x] = std::int16_t((sum + (1 << (shift - 1))) >> shift);
    }
}

TOCKA_YUV_VECTORISED void scalePlane(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight, const QRectF& from,
                std::uint8_t* to, int toStride, int toWidth, int toHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || toWidth <= 0 || toHeight <= 0) return;
    const AxisFilter across = axisFilter(from.x(), from.width(), sourceWidth, toWidth);
    const AxisFilter down = axisFilter(from.y(), from.height(), sourceHeight, toHeight);
    const int padded = (toWidth + kBlock - 1) / kBlock * kBlock;
    const int top = down.first.front();
    const int rows = down.first.back() + down.taps - top;
    std::vector<std::int16_t> filtered(std::size_t(rows) * std::size_t(padded), 0);
    std::vector<char> done(std::size_t(rows), 0);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(padded));
    std::vector<const std::int16_t*> used(static_cast<std::size_t>(down.taps));
    for (int y = 0; y < toHeight; ++y) {
        const int first = down.first[std::size_t(y)];
        const int taps = down.taps;
        for (int k = 0; k < taps; ++k) {
            const int r = first + k - top;
            std::int16_t* row = &filtered[std::size_t(r) * std::size_t(padded)];
            if (!done[std::size_t(r)]) {
                filterAcross(source + std::ptrdiff_t(first + k) * sourceStride, across, toWidth, row);
                done[std::size_t(r)] = 1;
            }
            used[std::size_t(k)] = row;
        }
        const std::int32_t* wy = &down.weights[std::size_t(y) * std::size_t(down.taps)];
        constexpr int shift = kWeightBits + kKeptBits;
        for (int x0 = 0; x0 < padded; x0 += kBlock) {
            std::int32_t sum[kBlock];
            for (int i = 0; i < kBlock; ++i) sum[i] = 1 << (shift - 1);
            for (int k = 0; k < taps; ++k) {
                const std::int16_t* r = used[std::size_t(k)] + x0;
                const std::int32_t w = wy[k];
                for (int i = 0; i < kBlock; ++i) sum[i] += w * r[i];
            }
            for (int i = 0; i < kBlock; ++i) line[std::size_t(x0 + i)] = std::uint8_t(std::clamp(sum[i] >> shift, 0, 255));
        }
        std::memcpy(to + std::ptrdiff_t(y) * toStride, line.data(), std::size_t(toWidth));
    }
}

#undef TOCKA_YUV_VECTORISED

} // namespace

void blendPremultiplied(Yuv420Planes& frame, const QImage& picture, QPoint topLeft) {
    if (picture.isNull()) return;
    const QImage image = picture.format() == QImage::Format_ARGB32_Premultiplied
                             ? picture
                             : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect inside = QRect(topLeft, image.size()) & QRect(0, 0, frame.width, frame.height);
    if (inside.isEmpty()) return;
    auto pixel = [&](int x, int y) -> QRgb {
        if (!inside.contains(x, y)) return 0;
        return reinterpret_cast<const QRgb*>(image.constScanLine(y - topLeft.y()))[x - topLeft.x()];
    };
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::uint8_t* luma = frame.data[0] + std::ptrdiff_t(y) * frame.stride[0];
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = pixel(x, y);
            if (qAlpha(p) == 0) continue;
            const double a = qAlpha(p) / 255.0;
            luma[x] = yuvByte(luma[x] * (1 - a) + 16 * a + kYr * qRed(p) + kYg * qGreen(p) + kYb * qBlue(p));
        }
    }
    for (int cy = inside.top() / 2; cy <= inside.bottom() / 2; ++cy) {
        std::uint8_t* u = frame.data[1] + std::ptrdiff_t(cy) * frame.stride[1];
        std::uint8_t* v = frame.data[2] + std::ptrdiff_t(cy) * frame.stride[2];
        for (int cx = inside.left() / 2; cx <= inside.right() / 2; ++cx) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = pixel(2 * cx + dx, 2 * cy + dy);
                    a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            if (a == 0) continue;
            a /= 4 * 255.0, r /= 4, g /= 4, b /= 4;
            u[cx] = yuvByte(u[cx] * (1 - a) + 128 * a + kUr * r + kUg * g + kUb * b);
            v[cx] = yuvByte(v[cx] * (1 - a) + 128 * a + kVr * r + kVg * g + kVb * b);
        }
    }
}

void scaleArea(const Yuv420ConstPlanes& source, const QRectF& from, Yuv420Planes& to) {
    scalePlane(source.data[0], source.stride[0], source.width, source.height, from, to.data[0], to.stride[0], to.width,
               to.height);
    // A chroma sample covers two luma samples each way, also the last of an odd size.
    const int sw = (source.width + 1) / 2, sh = (source.height + 1) / 2, tw = (to.width + 1) / 2, th = (to.height + 1) / 2;
    const QRectF half(from.x() / 2, from.y() / 2, from.width() * tw / std::max(1, to.width),
                      from.height() * th / std::max(1, to.height));
    for (int p = 1; p < 3; ++p)
        scalePlane(source.data[p], source.stride[p], sw, sh, half, to.data[p], to.stride[p], tw, th);
}

} // namespace yuv420
} // namespace tocka
