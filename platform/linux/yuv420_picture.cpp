#include "platform/linux/yuv420_picture.h"

#include <algorithm>
#include <cmath>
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

// One plane: columns first (into rows of `columns` wide), then along each row.
void scalePlane(const std::uint8_t* source, int sourceStride, int sourceWidth, int sourceHeight, const QRectF& from,
                std::uint8_t* to, int toStride, int toWidth, int toHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || toWidth <= 0 || toHeight <= 0) return;
    const AxisFilter across = axisFilter(from.x(), from.width(), sourceWidth, toWidth);
    const AxisFilter down = axisFilter(from.y(), from.height(), sourceHeight, toHeight);
    const int left = across.first.front();
    const int right = across.first.back() + across.taps;
    std::vector<std::int32_t> row(std::size_t(right - left));
    constexpr int kKeptBits = 6; // of the column pass's fraction
    for (int y = 0; y < toHeight; ++y) {
        const std::int32_t* wy = &down.weights[std::size_t(y) * std::size_t(down.taps)];
        const std::uint8_t* top = source + std::ptrdiff_t(down.first[std::size_t(y)]) * sourceStride + left;
        std::fill(row.begin(), row.end(), 0);
        for (int k = 0; k < down.taps; ++k) {
            const std::uint8_t* line = top + std::ptrdiff_t(k) * sourceStride;
            const std::int32_t weight = wy[k];
            std::int32_t* r = row.data();
            for (int x = 0, n = right - left; x < n; ++x) r[x] += weight * line[x];
        }
        for (std::int32_t& v : row) v = (v + (1 << (kWeightBits - kKeptBits - 1))) >> (kWeightBits - kKeptBits);
        std::uint8_t* out = to + std::ptrdiff_t(y) * toStride;
        for (int x = 0; x < toWidth; ++x) {
            const std::int32_t* wx = &across.weights[std::size_t(x) * std::size_t(across.taps)];
            const std::int32_t* r = row.data() + (across.first[std::size_t(x)] - left);
            std::int64_t sum = 0;
            for (int k = 0; k < across.taps; ++k) sum += std::int64_t(wx[k]) * r[k];
            constexpr int shift = kWeightBits + kKeptBits;
            out[x] = std::uint8_t(std::clamp<std::int64_t>((sum + (1 << (shift - 1))) >> shift, 0, 255));
        }
    }
}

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
