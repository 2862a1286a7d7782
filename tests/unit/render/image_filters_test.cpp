#include "render/screenshot/image_filters.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace tocka {
namespace {

QImage noiseImage(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int a = int(random() % 256);
            image.setPixel(x, y, qRgba(int(random() % (a + 1)), int(random() % (a + 1)), int(random() % (a + 1)), a));
        }
    return image;
}

// The blur written the plain way: three box passes (widths for a Gaussian as in Kutskir's
// "boxes for Gauss"), each pixel the rounded mean of its clamped window, rows then columns.
QImage plainBlur(const QImage& source, double sigma) {
    QImage image = source;
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4));
    const int w = image.width(), h = image.height();
    for (int pass = 0; pass < 3; ++pass) {
        const int radius = ((pass < m ? lower : lower + 2) - 1) / 2;
        if (radius <= 0) continue;
        const int span = 2 * radius + 1;
        for (int direction = 0; direction < 2; ++direction) {
            const QImage in = image;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int sum[4] = {0, 0, 0, 0};
                    for (int i = -radius; i <= radius; ++i) {
                        const QRgb p = direction == 0 ? in.pixel(std::clamp(x + i, 0, w - 1), y)
                                                      : in.pixel(x, std::clamp(y + i, 0, h - 1));
                        sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
                    }
                    auto mean = [&](int s) { return (s + span / 2) / span; };
                    image.setPixel(x, y, qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3])));
                }
        }
    }
    return image;
}

// Small pictures are blurred on one thread, large ones in bands on several; an alpha-only
// picture (a shadow's mask) comes out as the alpha channel of the same blur.
TEST(ImageFiltersTest, BlurEqualsThePlainBoxPassesExactly) {
    struct Case {
        int width, height;
        std::vector<double> sigmas;
    };
    for (const Case& c : {Case{61, 37, {0.8, 2.0, 5.3, 28.0}}, // the last reaches past every edge
                          Case{700, 400, {5.3}}}) {
        const QImage image = noiseImage(c.width, c.height, 7);
        const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
        for (double sigma : c.sigmas) {
            const QImage expected = plainBlur(image, sigma);
            EXPECT_EQ(ImageFilters::gaussianBlur(image, sigma), expected) << c.width << " sigma " << sigma;
            const QImage blurredAlpha = ImageFilters::gaussianBlur(alpha, sigma);
            ASSERT_EQ(blurredAlpha.format(), QImage::Format_Alpha8);
            int differing = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    differing += blurredAlpha.constScanLine(y)[x] != qAlpha(expected.pixel(x, y));
            EXPECT_EQ(differing, 0) << c.width << " sigma " << sigma;
        }
    }
    const QImage image = noiseImage(61, 37, 7);
    EXPECT_EQ(ImageFilters::gaussianBlur(image, 0.2), image); // too small to blur
}

// Cells line up with the bottom-left corner; each is the rounded mean of the pixels it covers.
TEST(ImageFiltersTest, PixelateAveragesCellsFromTheBottomLeft) {
    const QImage image = noiseImage(61, 37, 11);
    const int cell = 8;
    const QImage cells = ImageFilters::pixelate(image, cell);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int bottom = image.height() - (image.height() - 1 - y) / cell * cell;
            const int top = std::max(0, bottom - cell), left = x / cell * cell, right = std::min(image.width(), left + cell);
            int sum[4] = {0, 0, 0, 0};
            for (int v = top; v < bottom; ++v)
                for (int u = left; u < right; ++u) {
                    const QRgb p = image.pixel(u, v);
                    sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
                }
            const int count = (bottom - top) * (right - left);
            auto mean = [&](int s) { return (s + count / 2) / count; };
            ASSERT_EQ(cells.pixel(x, y), qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]))) << x << "," << y;
        }
}

} // namespace
} // namespace tocka
