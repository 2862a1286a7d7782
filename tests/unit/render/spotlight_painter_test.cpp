#include "render/spotlight/spotlight_painter.h"

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <gtest/gtest.h>

namespace tocka {
namespace {

// The shade as QPainter draws it: an even-odd fill of the whole image less the circle, and the
// ring, antialiased.
QImage spotlightReference(QSize size, const SpotlightShade& shade) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(image.rect()));
    path.addEllipse(shade.hole);
    QColor black(Qt::black);
    black.setAlphaF(float(shade.dim));
    painter.fillPath(path, black);
    QColor ring(Qt::white);
    ring.setAlphaF(float(shade.ringAlpha));
    painter.setPen(QPen(ring, shade.ringWidth));
    painter.drawEllipse(shade.hole.adjusted(shade.ringInset, shade.ringInset, -shade.ringInset, -shade.ringInset));
    return image;
}

int spotlightChannelGap(QRgb a, QRgb b) {
    return std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

TEST(SpotlightShade, MatchesThePaintersDrawingInEachArea) {
    struct Case {
        QRectF hole;
        double dim;
        QRect area;
    };
    const Case cases[] = {
        {QRectF(20.3, 15.6, 80, 80), 0.55, QRect(0, 0, 160, 120)},   // whole image
        {QRectF(20.3, 15.6, 80, 80), 0.9, QRect(50, 40, 70, 50)},    // a part, through the hole's edge
        {QRectF(-30, -30, 60, 60), 0.2, QRect(0, 0, 160, 120)},      // the hole off the image's corner
        {QRectF(), 0.55, QRect(10, 10, 30, 30)},                     // no hole: all shade
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hole " << c.hole.x() << "," << c.hole.y() << " area " << c.area.x());
        SpotlightShade shade;
        shade.hole = c.hole;
        shade.dim = c.dim;
        QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgba(1, 2, 3, 4));
        // The image stands for a strip of a larger buffer: its top-left at (5, 7) of the hole's space.
        const QPoint origin(5, 7);
        compositeSpotlightShade(image, c.area, origin, shade);
        const QImage reference = spotlightReference(QSize(200, 200), shade);
        int worst = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (!c.area.contains(x, y)) {
                    ASSERT_EQ(image.pixel(x, y), qRgba(1, 2, 3, 4)) << "outside the area at " << x << "," << y;
                    continue;
                }
                worst = std::max(worst, spotlightChannelGap(image.pixel(x, y), reference.pixel(x + origin.x(), y + origin.y())));
            }
        EXPECT_LE(worst, 24);
    }
}

} // namespace
} // namespace tocka
