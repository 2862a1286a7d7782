// Exports' work on YUV 4:2:0 pictures, against the same pictures composited and scaled in RGB.

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/linux/yuv420_picture.h"

namespace tocka {
namespace {

// A picture held as three planes with padded rows, as decoders give them.
struct Planes {
    int width, height;
    std::vector<std::uint8_t> y, u, v;
    int ys, cs;
    Planes(int w, int h) : width(w), height(h), ys(w + 13), cs((w + 1) / 2 + 7) {
        y.assign(std::size_t(ys * h), 0);
        u.assign(std::size_t(cs * ((h + 1) / 2)), 128);
        v.assign(u.size(), 128);
    }
    Yuv420Planes writable() {
        Yuv420Planes p;
        p.data[0] = y.data(), p.data[1] = u.data(), p.data[2] = v.data();
        p.stride[0] = ys, p.stride[1] = cs, p.stride[2] = cs;
        p.width = width, p.height = height;
        return p;
    }
    Yuv420ConstPlanes readable() const {
        Yuv420ConstPlanes p;
        p.data[0] = y.data(), p.data[1] = u.data(), p.data[2] = v.data();
        p.stride[0] = ys, p.stride[1] = cs, p.stride[2] = cs;
        p.width = width, p.height = height;
        return p;
    }
    std::uint8_t& Y(int x, int yy) { return y[std::size_t(yy * ys + x)]; }
    std::uint8_t& U(int x, int yy) { return u[std::size_t(yy * cs + x)]; }
    std::uint8_t& V(int x, int yy) { return v[std::size_t(yy * cs + x)]; }
    int Y(int x, int yy) const { return y[std::size_t(yy * ys + x)]; }
    int U(int x, int yy) const { return u[std::size_t(yy * cs + x)]; }
    int V(int x, int yy) const { return v[std::size_t(yy * cs + x)]; }
};

// BT.709 limited range, chroma from each 2×2 block's average colour: what an encoder's
// conversion of an RGB picture gives.
Planes toYuv(const QImage& rgb) {
    Planes p(rgb.width(), rgb.height());
    auto at = [&](int x, int y) { return rgb.pixel(std::min(x, rgb.width() - 1), std::min(y, rgb.height() - 1)); };
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = at(x, y);
            p.Y(x, y) = std::uint8_t(std::lround(16 + (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) * 219 / 255));
        }
    for (int y = 0; y < (rgb.height() + 1) / 2; ++y)
        for (int x = 0; x < (rgb.width() + 1) / 2; ++x) {
            double r = 0, g = 0, b = 0;
            for (int d = 0; d < 4; ++d) {
                const QRgb c = at(2 * x + d % 2, 2 * y + d / 2);
                r += qRed(c) / 4.0, g += qGreen(c) / 4.0, b += qBlue(c) / 4.0;
            }
            const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            p.U(x, y) = std::uint8_t(std::lround(128 + (b - luma) / 1.8556 * 224 / 255));
            p.V(x, y) = std::uint8_t(std::lround(128 + (r - luma) / 1.5748 * 224 / 255));
        }
    return p;
}

// A frame of flat 2×2 blocks in several colours, and a caption-like overlay: a translucent
// rounded box with opaque, anti-aliased text.
QImage background() {
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x / 2) * 5 % 256, 40 + (y / 2) * 6 % 200, (x / 8 + y / 8) % 2 ? 220 : 30));
    return image;
}

QImage caption() {
    QImage image(41, 23, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 40, 22), 6, 6);
    painter.setBrush(QColor(0xFF, 0xE1, 0x4D));
    painter.drawEllipse(QRectF(6.3, 4.6, 13, 13));
    painter.drawRect(QRectF(24, 7.5, 11, 7));
    return image;
}

TEST(Yuv420Picture, BlendedOverlayMatchesTheRgbCompositeAndLeavesTheRestUntouched) {
    const QImage frame = background();
    const QImage overlay = caption();
    // Even and odd corners, and one hanging over the bottom-right edge.
    for (const QPoint at : {QPoint(10, 8), QPoint(31, 17), QPoint(70, 50), QPoint(-9, -5)}) {
        QImage composited = frame;
        QPainter(&composited).drawImage(at, overlay);
        const Planes expected = toYuv(composited);
        const Planes before = toYuv(frame);
        Planes blended = before;
        Yuv420Planes target = blended.writable();
        yuv420::blendPremultiplied(target, overlay, at);

        const QRect covered = QRect(at, overlay.size()) & frame.rect();
        int worst = 0, untouchedChanged = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                worst = std::max(worst, std::abs(blended.Y(x, y) - expected.Y(x, y)));
                if (!covered.contains(x, y) && blended.Y(x, y) != before.Y(x, y)) ++untouchedChanged;
            }
        for (int y = 0; y < frame.height() / 2; ++y)
            for (int x = 0; x < frame.width() / 2; ++x) {
                worst = std::max(worst, std::abs(blended.U(x, y) - expected.U(x, y)));
                worst = std::max(worst, std::abs(blended.V(x, y) - expected.V(x, y)));
                if (!covered.intersects(QRect(2 * x, 2 * y, 2, 2)) &&
                    (blended.U(x, y) != before.U(x, y) || blended.V(x, y) != before.V(x, y)))
                    ++untouchedChanged;
            }
        EXPECT_LE(worst, 2) << at.x() << "," << at.y();
        EXPECT_EQ(untouchedChanged, 0) << at.x() << "," << at.y();
        EXPECT_NE(blended.y, before.y);
    }

    // Transparent pixels and a picture wholly outside change no byte, nor does padding.
    Planes same = toYuv(frame);
    const Planes original = same;
    Yuv420Planes target = same.writable();
    QImage clear(30, 30, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    yuv420::blendPremultiplied(target, clear, QPoint(4, 4));
    yuv420::blendPremultiplied(target, overlay, QPoint(96, 0));
    yuv420::blendPremultiplied(target, overlay, QPoint(-41, 10));
    EXPECT_EQ(same.y, original.y);
    EXPECT_EQ(same.u, original.u);
    EXPECT_EQ(same.v, original.v);
}

TEST(Yuv420Picture, ScaledAreaIsExactWholeAndSubPixelPrecise) {
    // The whole picture at its own size (odd, so chroma is rounded up): the same samples.
    Planes source(401, 301);
    unsigned seed = 7;
    auto noise = [&] { return std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24); };
    for (std::uint8_t& s : source.y) s = noise();
    for (std::uint8_t& s : source.u) s = noise();
    for (std::uint8_t& s : source.v) s = noise();
    Planes whole(401, 301);
    Yuv420Planes target = whole.writable();
    yuv420::scaleArea(source.readable(), QRectF(0, 0, 401, 301), target);
    for (int y = 0; y < 301; ++y)
        for (int x = 0; x < 401; ++x) ASSERT_EQ(whole.Y(x, y), source.Y(x, y)) << x << "," << y;
    for (int y = 0; y < 151; ++y)
        for (int x = 0; x < 201; ++x) {
            ASSERT_EQ(whole.U(x, y), source.U(x, y)) << x << "," << y;
            ASSERT_EQ(whole.V(x, y), source.V(x, y)) << x << "," << y;
        }

    // Luma rising across, chroma rising down: magnified 2.5× from crops starting between
    // pixels, every sample is the ramp at its own centre, so the crop moves by fractions. One
    // crop after another, some moving along one axis only, as a crop following a path does.
    Planes ramp(220, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 220; ++x) ramp.Y(x, y) = std::uint8_t(16 + x);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 110; ++x) ramp.U(x, y) = std::uint8_t(20 + y);
    for (const QRectF from : {QRectF(100.25, 40.5, 64, 48), QRectF(100.75, 41.0, 64, 48), QRectF(100.75, 130.3, 64, 48),
                              QRectF(20.6, 130.3, 64.4, 48.7), QRectF(20.6, 41.0, 64.4, 48.7), QRectF(100.25, 41.0, 64, 48),
                              QRectF(100.25, 41.0, 64, 48), QRectF(150.5, 41.0, 64, 48)}) {
        Planes zoomed(160, 120);
        Yuv420Planes out = zoomed.writable();
        yuv420::scaleArea(ramp.readable(), from, out);
        double worst = 0;
        for (int y = 2; y < 118; ++y)
            for (int x = 2; x < 158; ++x) {
                const double sx = from.x() + (x + 0.5) * from.width() / 160 - 0.5;
                worst = std::max(worst, std::abs(zoomed.Y(x, y) - (16 + sx)));
            }
        for (int y = 2; y < 58; ++y) {
            const double sy = from.y() / 2 + (y + 0.5) * from.height() / 2 / 60 - 0.5;
            for (int x = 2; x < 78; ++x) worst = std::max(worst, std::abs(zoomed.U(x, y) - (20 + sy)));
        }
        EXPECT_LE(worst, 0.75) << from.x() << "," << from.y();
    }

    Planes a(160, 120), b(160, 120);
    Yuv420Planes ta = a.writable(), tb = b.writable();
    Planes stripes(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) stripes.Y(x, y) = (x / 4) % 2 ? 235 : 16;
    yuv420::scaleArea(stripes.readable(), QRectF(10, 10, 32, 24), ta);
    yuv420::scaleArea(stripes.readable(), QRectF(10.25, 10, 32, 24), tb);
    int moved = 0;
    for (int x = 0; x < 160; ++x) moved += std::abs(a.Y(x, 60) - b.Y(x, 60)) > 8 ? 1 : 0;
    EXPECT_GT(moved, 10);

    // Shrunk 4×, one-pixel stripes become an even grey instead of aliasing into bands.
    Planes fine(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) fine.Y(x, y) = x % 2 ? 235 : 16;
    Planes small(100, 75);
    Yuv420Planes ts = small.writable();
    yuv420::scaleArea(fine.readable(), QRectF(0, 0, 400, 300), ts);
    for (int x = 2; x < 98; ++x) EXPECT_NEAR(small.Y(x, 37), 125.5, 6) << x; // the edges repeat their last sample
}

TEST(Yuv420Picture, ScaledAreaIsTheSameWithEveryKernel) {
    // Every vector kernel this processor runs gives the plain loops' samples, to the byte: over
    // crops magnified (from just above 1x to 4x), kept at their size, shrunk, touching each edge,
    // starting between pixels, and outputs whose widths are not whole vectors.
    struct Case {
        int sourceWidth, sourceHeight;
        QRectF from;
        int toWidth, toHeight;
    };
    const Case cases[] = {
        {1280, 800, QRectF(283.37, 177.81, 711.11, 444.44), 1280, 800}, // a 1.8x zoom between pixels
        {1280, 800, QRectF(0, 0, 711.11, 444.44), 1280, 800},           // at the top-left corner
        {1280, 800, QRectF(568.89, 355.56, 711.11, 444.44), 1280, 800}, // at the bottom-right corner
        {1280, 800, QRectF(0, 0, 1280, 800), 1280, 800},                // the whole at its own size
        {1280, 800, QRectF(0.5, 0.25, 1279.5, 799.75), 1280, 800},      // barely magnified, to the edge
        {1280, 800, QRectF(820.4, 10.6, 450.0, 800 - 10.6), 1080, 1920}, // a 9:16 clip
        {1280, 800, QRectF(3.3, 2.2, 1270, 790), 401, 301},             // shrunk, odd sizes
        {401, 301, QRectF(100.25, 70.5, 100.5, 75.25), 402, 302},       // 4x from an odd source
        {401, 301, QRectF(380.1, 280.2, 20.9, 20.8), 37, 23},           // a sliver at the edge
        {37, 23, QRectF(0, 0, 37, 23), 129, 65},                        // a small source grown
        {64, 48, QRectF(1.5, 0.5, 60, 46), 64, 48},
    };
    std::vector<yuv420::ScaleKernels> kernels;
    for (const yuv420::ScaleKernels k : {yuv420::ScaleKernels::sse2, yuv420::ScaleKernels::avx2})
        if (k <= yuv420::bestScaleKernels()) kernels.push_back(k);
    if (kernels.empty()) GTEST_SKIP() << "this processor runs only the plain loops";
    unsigned seed = 11;
    auto noise = [&] { return std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24); };
    for (const Case& c : cases) {
        Planes source(c.sourceWidth, c.sourceHeight);
        for (std::uint8_t& s : source.y) s = noise();
        for (std::uint8_t& s : source.u) s = noise();
        for (std::uint8_t& s : source.v) s = noise();
        Planes expected(c.toWidth, c.toHeight);
        Yuv420Planes plain = expected.writable();
        yuv420::scaleArea(source.readable(), c.from, plain, yuv420::ScaleKernels::plain);
        for (const yuv420::ScaleKernels k : kernels) {
            Planes got(c.toWidth, c.toHeight);
            Yuv420Planes out = got.writable();
            yuv420::scaleArea(source.readable(), c.from, out, k);
            int differing = 0;
            for (int y = 0; y < c.toHeight; ++y)
                for (int x = 0; x < c.toWidth; ++x) differing += got.Y(x, y) != expected.Y(x, y);
            for (int y = 0; y < (c.toHeight + 1) / 2; ++y)
                for (int x = 0; x < (c.toWidth + 1) / 2; ++x)
                    differing += (got.U(x, y) != expected.U(x, y)) + (got.V(x, y) != expected.V(x, y));
            EXPECT_EQ(differing, 0) << "kernels " << int(k) << ", " << c.sourceWidth << "x" << c.sourceHeight << " from "
                                    << c.from.x() << "," << c.from.y() << " " << c.from.width() << "x"
                                    << c.from.height() << " to " << c.toWidth << "x" << c.toHeight;
        }
    }
}

} // namespace
} // namespace tocka
