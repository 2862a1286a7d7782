#include "render/ripple/ripple_painter.h"

#include <cmath>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tocka {
namespace {

RippleSettings withStyle(RippleStyle style, double speed = 0.6) {
    RippleSettings s;
    s.style = style;
    s.size = 80;
    s.lineWeight = 4;
    s.opacity = 0.8;
    s.speed = speed;
    return s;
}

TEST(RippleLayers, EachStyleAndTheEchoHaveTheirLayers) {
    using K = RippleLayerKind;
    struct Case {
        RippleStyle style;
        bool echo;
        std::vector<RippleLayer> expected;
    };
    const std::vector<Case> cases = {
        {RippleStyle::ring, false, {{K::ring, 80, 4, 0.25, 1, 0.8, 0.6, 0}}},
        {RippleStyle::doubleRing,
         false,
         {{K::ring, 80, 4, 0.25, 1, 0.8, 0.6, 0}, {K::ring, 0.62 * 80, 3, 0.2, 1, 0.8 * 0.8, 0.6, 0.18 * 0.6}}},
        {RippleStyle::glow, false, {{K::glow, 80, 0, 0.3, 1, 0.8, 0.6, 0}, {K::ring, 64, 2, 0.3, 1, 0.7 * 0.8, 0.6, 0}}},
        {RippleStyle::dot, false, {{K::disc, 0.45 * 80, 0, 1, 0.55, 0.8, 0.6, 0}}},
        // The echo ignores the style.
        {RippleStyle::glow, true, {{K::ring, 0.7 * 80, 0.6 * 4, 0.4, 1, 0.4, 0.8 * 0.6, 0}}},
        {RippleStyle::dot, true, {{K::ring, 0.7 * 80, 0.6 * 4, 0.4, 1, 0.4, 0.8 * 0.6, 0}}},
    };
    for (const Case& c : cases) {
        const RippleLayers layers = rippleLayers(withStyle(c.style), c.echo);
        ASSERT_EQ(layers.size(), c.expected.size()) << int(c.style) << " echo " << c.echo;
        for (std::size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(layers[i], c.expected[i]) << int(c.style) << " layer " << i;
    }
}

TEST(RippleLayers, ThinLinesKeepAtLeastOnePoint) {
    RippleSettings s = withStyle(RippleStyle::glow);
    s.lineWeight = 1;
    EXPECT_EQ(rippleLayers(s, false)[1].lineWidth, 1.0); // max(0.5, 1)
    EXPECT_EQ(rippleLayers(s, true)[0].lineWidth, 1.0);  // max(0.6, 1)
}

TEST(RippleLayers, DoubleInnerRingStartsLaterAndTheEchoIsShorter) {
    const RippleLayers doubled = rippleLayers(withStyle(RippleStyle::doubleRing, 0.6), false);
    EXPECT_NEAR(doubled[1].delay, 0.108, 1e-12);
    EXPECT_NEAR(rippleLifetime(doubled), 0.708, 1e-12);
    EXPECT_NEAR(rippleLifetime(rippleLayers(withStyle(RippleStyle::doubleRing, 0.6), true)), 0.48, 1e-12);
    EXPECT_DOUBLE_EQ(rippleRadius(doubled), 40);
    EXPECT_DOUBLE_EQ(rippleRadius(rippleLayers(withStyle(RippleStyle::dot), false)), 18);
}

TEST(RippleEaseOut, FollowsTheEaseOutCurve) {
    EXPECT_EQ(rippleEaseOut(0), 0);
    EXPECT_EQ(rippleEaseOut(1), 1);
    EXPECT_EQ(rippleEaseOut(-3), 0);
    EXPECT_EQ(rippleEaseOut(7), 1);
    EXPECT_NEAR(rippleEaseOut(0.25), 0.378138, 1e-5);
    EXPECT_NEAR(rippleEaseOut(0.5), 0.684643, 1e-5);
    EXPECT_NEAR(rippleEaseOut(0.75), 0.906535, 1e-5);
}

TEST(RippleLayerFrame, WaitsAtItsFirstFrameThenFadesThroughTheKeyframesAndEnds) {
    const RippleLayer inner = rippleLayers(withStyle(RippleStyle::doubleRing, 1.0), false)[1]; // delay 0.18
    const double o = inner.opacity;
    EXPECT_EQ(rippleLayerFrame(inner, 0.0), (RippleLayerFrame{true, 0.2, o}));
    EXPECT_EQ(rippleLayerFrame(inner, 0.17), (RippleLayerFrame{true, 0.2, o}));
    const RippleLayerFrame keyframe = rippleLayerFrame(inner, 0.18 + 0.35);
    EXPECT_NEAR(keyframe.opacity, 0.9 * o, 1e-9);
    EXPECT_NEAR(rippleLayerFrame(inner, 0.18 + 0.175).opacity, 0.95 * o, 1e-9);
    EXPECT_NEAR(rippleLayerFrame(inner, 0.18 + 0.675).opacity, 0.45 * o, 1e-9);
    EXPECT_NEAR(rippleLayerFrame(inner, 0.18 + 0.5).scale, 0.2 + 0.8 * rippleEaseOut(0.5), 1e-12);
    EXPECT_FALSE(rippleLayerFrame(inner, 1.18).visible);
    EXPECT_FALSE(rippleLayerFrame(inner, 5).visible);

    RippleLayer broken = inner;
    broken.duration = 0;
    EXPECT_FALSE(rippleLayerFrame(broken, 0).visible);
    broken.duration = NAN;
    EXPECT_FALSE(rippleLayerFrame(broken, 0).visible);
}

TEST(RippleColor, ParsesTheButtonsColourOrFallsBackToOrange) {
    RippleSettings s;
    s.leftColor = "#FF5A1F80";
    s.rightColor = "not a colour";
    s.otherColor = "#19C39C";
    const QColor left = rippleColor(s, MouseButton::left);
    EXPECT_EQ(left.rgba(), qRgba(0xFF, 0x5A, 0x1F, 0x80));
    const QColor fallback = rippleColor(s, MouseButton::right);
    EXPECT_NEAR(fallback.redF(), 1.0, 1e-4);
    EXPECT_NEAR(fallback.greenF(), 0.35, 1e-4);
    EXPECT_NEAR(fallback.blueF(), 0.12, 1e-4);
    EXPECT_NE(fallback.rgb(), QColor("#FF5A1F").rgb()) << "the fallback is close to, not equal to, the brand orange";
    EXPECT_EQ(rippleColor(s, MouseButton::other).rgba(), qRgba(0x19, 0xC3, 0x9C, 0xFF));
}

// Paints one ripple on a transparent 200 x 200 image, centred in the middle of pixel (100, 100).
QImage paintAt(const RippleSettings& s, bool echo, const QColor& color, double elapsed) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintRipple(painter, QPointF(100.5, 100.5), rippleLayers(s, echo), color, elapsed);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The highest alpha on the row through the centre within 2 pixels of radius `r` to the right.
int peakAlphaAt(const QImage& image, double r) {
    int peak = 0;
    for (int x = 100 + int(std::floor(r)) - 2; x <= 100 + int(std::ceil(r)) + 2; ++x)
        peak = std::max(peak, qAlpha(image.pixel(x, 100)));
    return peak;
}

bool allTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

TEST(PaintRipple, RingIsStrokedAtItsScaledRadiusWithItsOpacity) {
    const RippleSettings s = withStyle(RippleStyle::ring, 1.0); // d 80, line 4, opacity 0.8
    const double elapsed = 0.35;                                 // the 0.9 o keyframe
    const double scale = 0.25 + 0.75 * rippleEaseOut(0.35);
    const double r = scale * (80 - 4) / 2;
    const QImage image = paintAt(s, false, QColor(255, 0, 0), elapsed);

    EXPECT_NEAR(peakAlphaAt(image, r), 0.9 * 0.8 * 255, 3);
    const QRgb top = image.pixel(100, 100 - int(std::lround(r)));
    EXPECT_NEAR(qAlpha(top), 0.9 * 0.8 * 255, 3);
    EXPECT_EQ(qRed(top), 255);
    EXPECT_EQ(qGreen(top), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 100)), 0) << "a ring is hollow";
    EXPECT_EQ(qAlpha(image.pixel(100 + int(r) + 6, 100)), 0) << "nothing outside the stroke";
}

TEST(PaintRipple, ColourAlphaMultipliesTheOpacity) {
    const RippleSettings s = withStyle(RippleStyle::ring, 1.0);
    const double r = (0.25 + 0.75 * rippleEaseOut(0.35)) * (80 - 4) / 2;
    const QImage image = paintAt(s, false, QColor(0, 0, 255, 128), 0.35);
    EXPECT_NEAR(peakAlphaAt(image, r), 0.9 * 0.8 * 128, 3);
}

TEST(PaintRipple, DotGlowAndEchoDrawTheirShapes) {
    const QColor green(0, 200, 0);
    {
        // A dot starts at full size: a filled disc of 0.45 × 80 = 36 points.
        const QImage image = paintAt(withStyle(RippleStyle::dot, 1.0), false, green, 0.0);
        EXPECT_NEAR(qAlpha(image.pixel(100, 100)), 0.8 * 255, 2);
        EXPECT_NEAR(qAlpha(image.pixel(100 + 15, 100)), 0.8 * 255, 2);
        EXPECT_EQ(qAlpha(image.pixel(100 + 21, 100)), 0);
    }
    {
        // A glow's centre is the gradient's 0.75 alpha (the ring starts further out).
        const QImage image = paintAt(withStyle(RippleStyle::glow, 1.0), false, green, 0.0);
        EXPECT_NEAR(qAlpha(image.pixel(100, 100)), 0.75 * 0.8 * 255, 3);
        EXPECT_NEAR(qGreen(image.pixel(100, 100)), 200, 2);
        EXPECT_EQ(qAlpha(image.pixel(100 + 30, 100)), 0) << "0.3 × 40 = 12 points of gradient at the start";
    }
    {
        // The echo: a 56-point ring at half opacity from scale 0.4, lasting 0.8 s, whatever the style.
        const double scale = 0.4 + 0.6 * rippleEaseOut(0.35);
        const double r = scale * (56 - 0.6 * 4) / 2;
        const QImage image = paintAt(withStyle(RippleStyle::dot, 1.0), true, green, 0.35 * 0.8);
        EXPECT_NEAR(peakAlphaAt(image, r), 0.9 * 0.4 * 255, 4);
        EXPECT_EQ(qAlpha(image.pixel(100, 100)), 0) << "the echo is a ring even for the dot style";
    }
}

TEST(PaintRipple, NothingOnceTheRippleHasEnded) {
    for (RippleStyle style : kRippleStyleAllCases) {
        const RippleSettings s = withStyle(style, 0.5);
        const double lifetime = rippleLifetime(rippleLayers(s, false));
        EXPECT_FALSE(allTransparent(paintAt(s, false, Qt::red, lifetime * 0.5))) << int(style);
        EXPECT_TRUE(allTransparent(paintAt(s, false, Qt::red, lifetime))) << int(style);
    }
}

} // namespace
} // namespace tocka
