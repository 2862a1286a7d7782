/*
 * Checks how a ripple becomes pixels, following the data: settings turn into timed layers, a layer
 * yields a scale and an opacity for a moment, and the compositing writes the result into a
 * premultiplied image. The first tests pin the numbers for layers, easing, fading and colour. The
 * later ones judge pixels, either against the same ripple drawn by QPainter, within tolerances, or
 * against coverage and alpha worked out by hand. Helpers build the images, run one of the two
 * drawings and measure how far apart they are.
 */
#include "render/ripple/ripple_painter.h"

#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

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
        // Must stop the test on a mismatch, as the loop below indexes both lists by the same `i`.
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
    // 0.18 × 0.6 = 0.108 s. The lifetime lasts until the latest layer ends, delay included: 0.108
    // + 0.6 = 0.708 s. The echo is one undelayed ring of 0.8 × 0.6 = 0.48 s, even for the double
    // style.
    EXPECT_NEAR(doubled[1].delay, 0.108, 1e-12);
    EXPECT_NEAR(rippleLifetime(doubled), 0.708, 1e-12);
    EXPECT_NEAR(rippleLifetime(rippleLayers(withStyle(RippleStyle::doubleRing, 0.6), true)), 0.48, 1e-12);
    // The radius comes from the widest layer at full size, not from the size setting: 80 / 2 here,
    // but 0.45 × 80 / 2 = 18 for the dot.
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
    // While the layer waits out its delay it already shows, at its first scale and full opacity.
    EXPECT_EQ(rippleLayerFrame(inner, 0.0), (RippleLayerFrame{true, 0.2, o}));
    EXPECT_EQ(rippleLayerFrame(inner, 0.17), (RippleLayerFrame{true, 0.2, o}));
    // Opacity falls in two straight stretches: to 0.9 of its value over the first 0.35 of the run,
    // then to 0 over the rest. Halfway through each, at 0.175 and at 0.35 + 0.65 / 2 = 0.675, that
    // gives 0.95 and 0.45. The scale is eased instead.
    const RippleLayerFrame keyframe = rippleLayerFrame(inner, 0.18 + 0.35);
    EXPECT_NEAR(keyframe.opacity, 0.9 * o, 1e-9);
    EXPECT_NEAR(rippleLayerFrame(inner, 0.18 + 0.175).opacity, 0.95 * o, 1e-9);
    EXPECT_NEAR(rippleLayerFrame(inner, 0.18 + 0.675).opacity, 0.45 * o, 1e-9);
    EXPECT_NEAR(rippleLayerFrame(inner, 0.18 + 0.5).scale, 0.2 + 0.8 * rippleEaseOut(0.5), 1e-12);
    EXPECT_FALSE(rippleLayerFrame(inner, 1.18).visible);
    EXPECT_FALSE(rippleLayerFrame(inner, 5).visible);

    RippleLayer broken = inner;
    // Time 0 lies within the 0.18 s delay, where the intact layer shows its first frame. A zero or
    // NaN duration, which gives no usable progress, hides the layer even there.
    broken.duration = 0;
    EXPECT_FALSE(rippleLayerFrame(broken, 0).visible);
    broken.duration = NAN;
    EXPECT_FALSE(rippleLayerFrame(broken, 0).visible);
}

TEST(RippleColor, ParsesTheButtonsColourOrFallsBackToOrange) {
    RippleSettings s;
    // Eight digits carry the alpha last, unlike QColor's own #AARRGGBB strings, so the 80 at the
    // end is alpha 128 and not blue.
    s.leftColor = "#FF5A1F80";
    s.rightColor = "not a colour";
    s.otherColor = "#19C39C";
    const QColor left = rippleColor(s, MouseButton::left);
    EXPECT_EQ(left.rgba(), qRgba(0xFF, 0x5A, 0x1F, 0x80));
    const QColor fallback = rippleColor(s, MouseButton::right);
    // The tolerance is finer than one step of an 8-bit channel (about 0.004). Green at 0.35 × 255
    // = 89.25 falls short of the 90 in 0x5A, which is why the two oranges differ below.
    EXPECT_NEAR(fallback.redF(), 1.0, 1e-4);
    EXPECT_NEAR(fallback.greenF(), 0.35, 1e-4);
    EXPECT_NEAR(fallback.blueF(), 0.12, 1e-4);
    EXPECT_NE(fallback.rgb(), QColor("#FF5A1F").rgb()) << "the fallback is close to, not equal to, the brand orange";
    EXPECT_EQ(rippleColor(s, MouseButton::other).rgba(), qRgba(0x19, 0xC3, 0x9C, 0xFF));
}

// The QPainter drawing of a ripple, antialiased, as the overlay used to paint it: what the
// composited ripples must look like. `centre` in the image's pixels, `ratio` pixels per point.
void paintReference(QImage& image, QPointF centre, const RippleLayers& layers, const QColor& color, double elapsed,
                    double ratio = 1) {
    QPainter painter(&image);
    for (const RippleLayer& layer : layers) {
        // Scale and opacity come from the code under test, so a comparison with this drawing
        // judges shapes, colours and blending, but not the easing or the fade.
        const RippleLayerFrame frame = rippleLayerFrame(layer, elapsed);
        if (!frame.visible || !(frame.opacity > 0)) continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(centre);
        // The pen isn't cosmetic, so its width scales along with the circle: a 4-point line at
        // scale 0.25 and ratio 1 is 1 pixel wide.
        painter.scale(frame.scale * ratio, frame.scale * ratio);
        painter.setOpacity(std::min(frame.opacity, 1.0));
        const double d = layer.diameter;
        switch (layer.kind) {
        case RippleLayerKind::ring: {
            // QPen strokes half its width to each side of the path, so the path is pulled in to
            // put the outer edge at d / 2: (80 - 4) / 2 + 2 = 40. A line wider than the diameter
            // gives radius 0, not a negative one.
            const double r = std::max(d - layer.lineWidth, 0.0) / 2;
            painter.setPen(QPen(color, layer.lineWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(0, 0), r, r);
            break;
        }
        case RippleLayerKind::disc:
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(0, 0), d / 2, d / 2);
            break;
        case RippleLayerKind::glow: {
            QRadialGradient gradient(QPointF(0, 0), d / 2);
            QColor stop = color;
            for (auto [at, alpha] : {std::pair{0.0, 0.75f}, {0.55, 0.25f}, {1.0, 0.0f}}) {
                // This replaces the colour's own alpha instead of multiplying it, so a glow is
                // equally strong for a translucent and an opaque colour.
                stop.setAlphaF(alpha);
                gradient.setColorAt(at, stop);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawRect(QRectF(-d / 2, -d / 2, d, d));
            break;
        }
        }
        painter.restore();
    }
}

QImage filled(int width, int height, QRgb premultipliedPixel = 0) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(premultipliedPixel);
    return image;
}

// The image comes by value and QImage copies on the first write, so the caller's picture keeps its
// pixels and can serve for the reference too.
QImage composited(QImage image, QPointF centre, const RippleLayers& layers, const QColor& color, double elapsed,
                  double ratio = 1) {
    compositeRipple(image, centre, layers, color, elapsed, ratio);
    return image;
}

QImage referenced(QImage image, QPointF centre, const RippleLayers& layers, const QColor& color, double elapsed,
                  double ratio = 1) {
    paintReference(image, centre, layers, color, elapsed, ratio);
    return image;
}

// How far an image is from the reference over the pixels either of them changed from
// `background`: the largest and the mean difference of any premultiplied channel, and the
// pixels of clear alpha in both whose (unpremultiplied) colour differs by more than 4.
struct Difference {
    int largest = 0;
    double mean = 0;
    int touched = 0;
    int offColour = 0;
};

Difference compare(const QImage& image, const QImage& reference, QRgb background = 0) {
    Difference diff;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pa = image.pixel(x, y), pb = reference.pixel(x, y); // premultiplied, as stored
            // A pixel counts when either image changed it, so paint missing from one of them is
            // measured too. Skipping pixels untouched in both keeps empty space from pulling down
            // the mean.
            if (pa == background && pb == background) continue;
            ++diff.touched;
            int worst = 0;
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(int((pa >> shift) & 0xff) - int((pb >> shift) & 0xff)));
            diff.largest = std::max(diff.largest, worst);
            sum += worst;
            const QRgb a = qUnpremultiply(pa), b = qUnpremultiply(pb);
            // Dividing by a small alpha magnifies rounding: at alpha 10, one step of a channel
            // becomes about 25. Colour is therefore compared where alpha is at least half in both.
            if (qAlpha(a) >= 128 && qAlpha(b) >= 128 &&
                (std::abs(qRed(a) - qRed(b)) > 4 || std::abs(qGreen(a) - qGreen(b)) > 4 ||
                 std::abs(qBlue(a) - qBlue(b)) > 4))
                ++diff.offColour;
        }
    // Without a touched pixel the mean is 0 rather than 0 / 0, as for ripples lying wholly off the
    // image.
    diff.mean = diff.touched ? sum / diff.touched : 0;
    return diff;
}

const QColor kBlue(0x2F, 0x5B, 0xFF, 0xD8);

TEST(CompositeRipple, LooksLikeThePainterDrawingOfEachLookThroughTheAnimation) {
    struct Look {
        RippleStyle style;
        bool echo;
    };
    const Look looks[] = {{RippleStyle::ring, false},
                          {RippleStyle::doubleRing, false},
                          {RippleStyle::glow, false},
                          {RippleStyle::dot, false},
                          {RippleStyle::ring, true}};
    // Qt's own antialiasing strays from the exact coverage (see the next test): its pen strokes a
    // circle up to 7 % thinner between the axes and the diagonals, and on the first frames, where
    // the rings are under a pixel wide and a few pixels across, its coverage is off by up to a
    // third. The allowed differences (0...255) follow that.
    struct Moment {
        double ofLifetime;
        double ratio;
        int largest;
        double mean;
    };
    // The limits can be tight near the end because little paint is left to differ: at 0.92 a
    // single undelayed layer has 0.9 × 0.08 / 0.65 ≈ 0.11 of its opacity.
    const Moment moments[] = {{0, 1, 64, 18}, {0.5, 1, 36, 6}, {0.92, 1, 8, 2}, {0.5, 2, 36, 5}};
    const QPointF centre(100.37, 99.71);
    for (const Look& look : looks) {
        RippleSettings s;
        s.style = look.style;
        const RippleLayers layers = rippleLayers(s, look.echo);
        const double lifetime = rippleLifetime(layers);
        for (const Moment& m : moments) {
            SCOPED_TRACE(testing::Message() << "style " << int(look.style) << " echo " << look.echo << " at "
                                            << m.ofLifetime << " of its life, ratio " << m.ratio);
            const double elapsed = m.ofLifetime * lifetime;
            const QImage image = composited(filled(200, 200), centre, layers, kBlue, elapsed, m.ratio);
            const QImage reference = referenced(filled(200, 200), centre, layers, kBlue, elapsed, m.ratio);
            const Difference diff = compare(image, reference);
            EXPECT_GT(diff.touched, 50);
            EXPECT_LE(diff.largest, m.largest);
            EXPECT_LE(diff.mean, m.mean);
            EXPECT_EQ(diff.offColour, 0);

            // Nothing beyond the ripple's reach (and the fringe of its antialiased edge).
            const double reach = rippleRadius(layers) * m.ratio + 0.71;
            // A pixel's corners are √2 / 2 ≈ 0.707 from its middle, so once the middle is 0.71 or
            // more beyond the radius, no part of the pixel can lie under the ripple.
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) >= reach) {
                        ASSERT_EQ(image.pixel(x, y), 0u) << x << "," << y;
                    }
        }
        SCOPED_TRACE(testing::Message() << "style " << int(look.style) << " echo " << look.echo << " ended");
        QImage ended = filled(200, 200);
        // The copy shares its pixels with `ended`, and a writable access would make `ended` take
        // its own. `isDetached` staying false thus shows that the call never asked to write.
        const QImage untouched = ended;
        compositeRipple(ended, centre, layers, kBlue, lifetime);
        EXPECT_EQ(ended, untouched);
        EXPECT_FALSE(ended.isDetached()) << "an ended ripple does not even detach the image";
    }
}

TEST(CompositeRipple, RingsAndDiscsCoverEachPixelByTheExactShapesArea) {
    // The exact coverage of pixel (x, y), to 1/256: on each of 256 lines across the pixel, the
    // length inside the ring.
    const auto exact = [](double cx, double cy, double inner, double outer, int x, int y) {
        const auto overlap = [x](double from, double to) {
            return std::max(0.0, std::min(to, x + 1.0) - std::max(from, double(x)));
        };
        double area = 0;
        for (int j = 0; j < 256; ++j) {
            const double dy = y + (j + 0.5) / 256 - cy;
            if (dy * dy >= outer * outer) continue;
            const double out = std::sqrt(outer * outer - dy * dy);
            // Where the line misses the hole, or there is none, `in` is 0 and the two spans below
            // meet at the centre as one chord.
            const double in = dy * dy < inner * inner ? std::sqrt(inner * inner - dy * dy) : 0;
            area += overlap(cx - out, cx - in) + overlap(cx + in, cx + out);
        }
        return area / 256;
    };
    struct Case {
        RippleLayerKind kind;
        double diameter, lineWidth, scale, ratio;
        QPointF centre;
    };
    using K = RippleLayerKind;
    const Case cases[] = {
        {K::ring, 56, 3, 1, 1, {40.37, 39.71}},     // 25...28 pixels
        {K::ring, 56, 3, 0.25, 1, {40.5, 40.5}},    // 6.25...7: thinner than a pixel
        {K::ring, 44.8, 1.5, 0.3, 1, {40.1, 40.9}}, // 6.27...6.72
        {K::ring, 30, 2, 1.2, 2, {40.25, 40}},      // 31.2...36 on a 2x image
        {K::ring, 20, 12, 1, 1, {40.6, 40.3}},      // a line wider than the ring's inset: no hole
        {K::disc, 25.2, 0, 1, 1, {40.37, 39.71}},
        {K::disc, 25.2, 0, 0.55, 2, {40, 40.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " d " << c.diameter << " line " << c.lineWidth
                                        << " scale " << c.scale << " ratio " << c.ratio);
        RippleLayers layers;
        // At time 0 the 1 s delay holds the layer on its first frame with opacity 1, so white
        // paint makes alpha equal to coverage × 255.
        layers.items[0] = {c.kind, c.diameter, c.lineWidth, c.scale, 1, 1.0, 1, 1}; // waiting: scale c.scale
        layers.count = 1;
        const QImage image = composited(filled(80, 80), c.centre, layers, Qt::white, 0, c.ratio);
        const double s = c.scale * c.ratio, r = std::max(c.diameter - c.lineWidth, 0.0) / 2;
        // Half a line goes to each side of the middle radius. For the 20-point ring with a
        // 12-point line that is 4 + 6 = 10 outside, and 4 - 6, held at 0, inside.
        const double outer = (c.kind == K::ring ? r + c.lineWidth / 2 : c.diameter / 2) * s;
        const double inner = c.kind == K::ring ? std::max(r - c.lineWidth / 2, 0.0) * s : 0;
        int worst = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                const int expected = int(exact(c.centre.x(), c.centre.y(), inner, outer, x, y) * 255 + 0.5);
                worst = std::max(worst, std::abs(qAlpha(image.pixel(x, y)) - expected));
            }
        EXPECT_LE(worst, 5);
    }
}

TEST(CompositeRipple, GlowIsThePaintersRadialGradient) {
    RippleLayers layers;
    // A lone glow, without the ring its style puts on top. It fades to nothing at its rim and has
    // no hard edge to disagree on, so the limits below are far tighter than for rings.
    layers.items[0] = {RippleLayerKind::glow, 56, 0, 0.3, 1, 0.85, 0.45, 0};
    layers.count = 1;
    for (double ofDuration : {0.0, 0.3, 0.9})
        for (double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "at " << ofDuration << " of its life, ratio " << ratio);
            const double elapsed = ofDuration * 0.45;
            const QPointF centre(60.37, 59.71);
            const Difference diff = compare(composited(filled(120, 120), centre, layers, kBlue, elapsed, ratio),
                                            referenced(filled(120, 120), centre, layers, kBlue, elapsed, ratio));
            EXPECT_GT(diff.touched, 100);
            EXPECT_LE(diff.largest, 2);
            EXPECT_LE(diff.mean, 0.5);
            EXPECT_EQ(diff.offColour, 0);
        }
}

TEST(CompositeRipple, ChangesNoPixelOutsideTheImageOrTheAreaWhereverTheCentreLies) {
    // The image is a window into a larger buffer holding a marker colour: a write past any of
    // its edges shows as a changed marker.
    const QRgb marker = qPremultiply(qRgba(10, 20, 30, 40));
    QImage buffer = filled(180, 160, marker);
    const QRect window(40, 30, 100, 80);
    RippleSettings s;
    s.style = RippleStyle::glow;
    s.size = 90;
    const RippleLayers layers = rippleLayers(s, false);
    const double elapsed = 0.5 * rippleLifetime(layers);
    // At half its life the glow has scale 0.3 + 0.7 × 0.685 ≈ 0.78, a radius of 35 instead of 45.
    // It reaches into the window from (-10.3, -12.6), but falls short from (-40.5, 40). The huge,
    // NaN and infinite centres don't fit an int, and converting such a value is undefined in C++.
    const QPointF centres[] = {{-10.3, -12.6}, {103.2, 85.5}, {-40.5, 40}, {50, -44.2}, {99.9, 0.1},
                               {50, -1e6},     {1e15, 1e15},  {-1e300, 3}, {NAN, 4},    {4, INFINITY}};
    for (QPointF centre : centres) {
        SCOPED_TRACE(testing::Message() << "centre " << centre.x() << "," << centre.y());
        buffer.fill(marker);
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x) reinterpret_cast<QRgb*>(buffer.scanLine(y))[x] = 0;
        // The view wraps the buffer's own memory, starting at the window's first pixel (4 bytes
        // per pixel) and using the buffer's row length so that rows line up. It owns nothing, so
        // `buffer` must outlive it.
        QImage view(buffer.bits() + window.y() * buffer.bytesPerLine() + window.x() * 4, window.width(),
                    window.height(), buffer.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        compositeRipple(view, centre, layers, kBlue, elapsed);
        for (int y = 0; y < buffer.height(); ++y)
            for (int x = 0; x < buffer.width(); ++x)
                if (!window.contains(x, y)) {
                    ASSERT_EQ(buffer.pixel(x, y), marker) << x << "," << y;
                }
        const QImage reference = referenced(filled(window.width(), window.height()), centre, layers, kBlue, elapsed);
        const Difference diff = compare(view, reference);
        EXPECT_LE(diff.largest, 36);
        EXPECT_LE(diff.mean, 6);
    }

    // Given an area, only its pixels change, and they change as they would without it.
    const QPointF centre(60.5, 47.25);
    const QImage whole = composited(filled(100, 80), centre, layers, kBlue, elapsed);
    // Covers columns 55 to 84 and rows 20 to 44. The centre, at row 47, lies just below, so the
    // area cuts through the ripple.
    const QRect area(55, 20, 30, 25);
    QImage part = filled(100, 80);
    compositeRipple(part, area, centre, layers, kBlue, elapsed);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(part.pixel(x, y), area.contains(x, y) ? whole.pixel(x, y) : 0u) << x << "," << y;
    QImage none = filled(100, 80);
    compositeRipple(none, QRect(), centre, layers, kBlue, elapsed);
    EXPECT_EQ(none, filled(100, 80)) << "an empty area changes nothing";
}

TEST(CompositeRipple, CompositesSourceOverWhatTheImageHolds) {
    // Opaque light grey on the left, half-transparent green on the right, clear at the bottom.
    QImage background = filled(120, 120);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            reinterpret_cast<QRgb*>(background.scanLine(y))[x] =
                x < 60 ? qRgb(220, 220, 220) : qPremultiply(qRgba(20, 200, 40, 128));
    for (RippleStyle style : {RippleStyle::glow, RippleStyle::doubleRing}) {
        SCOPED_TRACE(testing::Message() << "style " << int(style));
        RippleSettings s;
        s.style = style;
        s.size = 100;
        const RippleLayers layers = rippleLayers(s, false);
        const double elapsed = 0.4 * rippleLifetime(layers);
        // At this time both looks have grown past half of their 50-point radius, so they cross the
        // border at x = 60 and the one at y = 90 and lie over all three backgrounds.
        const QPointF centre(60.2, 70.6);
        const QImage image = composited(background, centre, layers, kBlue, elapsed);
        const Difference diff = compare(image, referenced(background, centre, layers, kBlue, elapsed));
        EXPECT_GT(diff.touched, 1000);
        EXPECT_LE(diff.largest, 36);
        EXPECT_LE(diff.mean, 6);
    }
}

// One ripple on a transparent 200 x 200 image, centred in the middle of pixel (100, 100).
QImage compositedAt(const RippleSettings& s, bool echo, const QColor& color, double elapsed) {
    // The conversion undoes the premultiplication, so `qRed` and the like return the paint's own
    // colour: 255 for opaque red drawn at alpha 184, where the stored channel would be 184.
    return composited(filled(200, 200), QPointF(100.5, 100.5), rippleLayers(s, echo), color, elapsed)
        .convertToFormat(QImage::Format_ARGB32);
}

// The highest alpha on the row through the centre within 2 pixels of radius `r` to the right.
int peakAlphaAt(const QImage& image, double r) {
    // `r` may be 97 at most, or the reads below run past the last column, 199.
    int peak = 0;
    for (int x = 100 + int(std::floor(r)) - 2; x <= 100 + int(std::ceil(r)) + 2; ++x)
        peak = std::max(peak, qAlpha(image.pixel(x, 100)));
    return peak;
}

TEST(CompositeRipple, RingIsStrokedAtItsScaledRadiusWithItsOpacity) {
    const RippleSettings s = withStyle(RippleStyle::ring, 1.0); // d 80, line 4, opacity 0.8
    const double elapsed = 0.35;                                 // the 0.9 o keyframe
    const double scale = 0.25 + 0.75 * rippleEaseOut(0.35);
    const double r = scale * (80 - 4) / 2;
    const QImage image = compositedAt(s, false, QColor(255, 0, 0), elapsed);

    // The stroke is over 2 pixels wide here, so some pixel in the row is fully covered and shows
    // the whole opacity: 0.9 × 0.8 × 255 = 183.6.
    EXPECT_NEAR(peakAlphaAt(image, r), 0.9 * 0.8 * 255, 3);
    const QRgb top = image.pixel(100, 100 - int(std::lround(r)));
    EXPECT_NEAR(qAlpha(top), 0.9 * 0.8 * 255, 3);
    EXPECT_EQ(qRed(top), 255);
    EXPECT_EQ(qGreen(top), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 100)), 0) << "a ring is hollow";
    EXPECT_EQ(qAlpha(image.pixel(100 + int(r) + 6, 100)), 0) << "nothing outside the stroke";
}

TEST(CompositeRipple, ColourAlphaMultipliesTheOpacity) {
    const RippleSettings s = withStyle(RippleStyle::ring, 1.0);
    const double r = (0.25 + 0.75 * rippleEaseOut(0.35)) * (80 - 4) / 2;
    const QImage image = compositedAt(s, false, QColor(0, 0, 255, 128), 0.35);
    EXPECT_NEAR(peakAlphaAt(image, r), 0.9 * 0.8 * 128, 3);
}

TEST(CompositeRipple, DotGlowAndEchoDrawTheirShapes) {
    const QColor green(0, 200, 0);
    {
        // A dot starts at full size: a filled disc of 0.45 × 80 = 36 points.
        const QImage image = compositedAt(withStyle(RippleStyle::dot, 1.0), false, green, 0.0);
        EXPECT_NEAR(qAlpha(image.pixel(100, 100)), 0.8 * 255, 2);
        EXPECT_NEAR(qAlpha(image.pixel(100 + 15, 100)), 0.8 * 255, 2);
        EXPECT_EQ(qAlpha(image.pixel(100 + 21, 100)), 0);
    }
    {
        // A glow's centre is the gradient's 0.75 alpha (the ring starts further out).
        const QImage image = compositedAt(withStyle(RippleStyle::glow, 1.0), false, green, 0.0);
        // 0.75 × 0.8 × 255 = 153. The ring starts at radius 0.3 × 32 = 9.6 and doesn't touch this
        // pixel.
        EXPECT_NEAR(qAlpha(image.pixel(100, 100)), 0.75 * 0.8 * 255, 3);
        EXPECT_NEAR(qGreen(image.pixel(100, 100)), 200, 2);
        EXPECT_EQ(qAlpha(image.pixel(100 + 30, 100)), 0) << "0.3 × 40 = 12 points of gradient at the start";
    }
    {
        // The echo: a 56-point ring at half opacity from scale 0.4, lasting 0.8 s, whatever the style.
        const double scale = 0.4 + 0.6 * rippleEaseOut(0.35);
        const double r = scale * (56 - 0.6 * 4) / 2;
        // The echo lasts 0.8 of the speed, so 0.35 × 0.8 s is its keyframe, with 0.9 of its
        // opacity of 0.8 / 2 = 0.4.
        const QImage image = compositedAt(withStyle(RippleStyle::dot, 1.0), true, green, 0.35 * 0.8);
        EXPECT_NEAR(peakAlphaAt(image, r), 0.9 * 0.4 * 255, 4);
        EXPECT_EQ(qAlpha(image.pixel(100, 100)), 0) << "the echo is a ring even for the dot style";
    }
}

} // namespace
} // namespace tocka
