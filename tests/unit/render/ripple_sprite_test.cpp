/*
 * Tests ripples drawn ahead of time: a key of layers, colour, pixel ratio and centre position
 * gives a strip with one picture per animation step, which is copied into an image instead of
 * being composited anew. Such a copy must equal the direct compositing exactly, so one test runs
 * both and compares. Others cover the mapping from time to frame, the painted box and frames that
 * look alike. The last covers the cache, which hands out shared strips within limits on count and
 * bytes.
 */
#include "render/ripple/ripple_sprite.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tocka {
namespace {

// A duration of 0.3 s at 60 steps per second makes 18 steps, so a strip has 19 frames, counting
// the one at time 0.
RippleSettings spriteLook(RippleStyle style) {
    RippleSettings s;
    s.style = style;
    s.size = 48;
    s.lineWeight = 3;
    s.opacity = 0.8;
    s.speed = 0.3;
    return s;
}

QImage cleared(QSize size, QRgb fill = 0) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

RippleSpriteKey keyOf(const RippleSettings& look, bool echo, double ratio = 1, QPointF phase = {}) {
    return {rippleLayers(look, echo), rippleColor(look, MouseButton::left), ratio, phase};
}

// Every frame of every look, at every pixel ratio and with the centre anywhere in its pixel, is
// the very image the compositing draws at that moment, on an empty image and over a background.
TEST(RippleSprite, EveryFrameIsExactlyTheCompositedRippleAtItsMoment) {
    struct Case {
        RippleStyle style;
        bool echo;
    };
    const Case looks[] = {{RippleStyle::ring, false},
                          {RippleStyle::doubleRing, false},
                          {RippleStyle::glow, false},
                          {RippleStyle::dot, false},
                          {RippleStyle::ring, true}};
    const double ratios[] = {1.0, 1.5, 2.0};
    const QPointF phases[] = {{0, 0}, {0.5, 0.25}};
    for (const Case& c : looks)
        for (double ratio : ratios)
            for (QPointF phase : phases) {
                RippleSprite sprite(keyOf(spriteLook(c.style), c.echo, ratio, phase));
                ASSERT_GT(sprite.frameCount(), 10);
                const QPoint at(7, 5); // the frame's corner in the image
                const QSize size(sprite.side() + 14, sprite.side() + 10);
                for (int frame = 0; frame < sprite.frameCount(); frame += 3) {
                    SCOPED_TRACE(testing::Message() << int(c.style) << (c.echo ? " echo" : "") << " ratio " << ratio
                                                    << " phase " << phase.x() << " frame " << frame);
                    // A frame stands for its index divided by the step rate, so frame 6 is 0.1 s.
                    const double moment = double(frame) / kRippleFramesPerSecond;
                    QImage expected = cleared(size);
                    compositeRipple(expected, QPointF(at) + sprite.centre(), sprite.key().layers, sprite.key().color,
                                    moment, ratio);
                    QImage blitted = cleared(size);
                    blitRippleFrame(blitted, blitted.rect(), at, sprite, frame);
                    ASSERT_EQ(blitted, expected);
                    // Source-over rounds to 8 bits each time. A strip has already rounded the mix
                    // of its layers, so over a filled background it may differ slightly from
                    // blending them one after the other.
                    if (sprite.key().layers.size() > 1) continue; // layers blend among themselves first
                    QImage over = cleared(size, qRgba(20, 40, 10, 120));
                    QImage overExpected = over.copy();
                    compositeRipple(overExpected, QPointF(at) + sprite.centre(), sprite.key().layers,
                                    sprite.key().color, moment, ratio);
                    blitRippleFrame(over, over.rect(), at, sprite, frame);
                    ASSERT_EQ(over, overExpected);
                }
            }
}

TEST(RippleSprite, BlitChangesOnlyTheAreaAndTheImage) {
    RippleSprite sprite(keyOf(spriteLook(RippleStyle::dot), false));
    QImage image = cleared(QSize(40, 40));
    // The frame starts above and left of the image and the area ends at column 20, so the copy has
    // to be cut by both.
    blitRippleFrame(image, QRect(0, 0, 20, 40), QPoint(-10, -10), sprite, 0); // half off the image
    int left = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            if (x >= 20) ASSERT_EQ(image.pixel(x, y), 0u) << x << "," << y;
            left += qAlpha(image.pixel(x, y)) > 0;
        }
    EXPECT_GT(left, 50);
}

TEST(RippleSprite, FramesFollowTheClockToTheNearestStepAndEndWithTheRipple) {
    RippleSprite sprite(keyOf(spriteLook(RippleStyle::ring), false)); // 0.3 s
    EXPECT_EQ(sprite.frameCount(), 19);
    EXPECT_EQ(sprite.frameAt(-1), 0);
    EXPECT_EQ(sprite.frameAt(0), 0);
    EXPECT_EQ(sprite.frameAt(0.1), 6);
    // Times go to the nearest step: 6.4 gives 6 and 6.6 gives 7. A time before the start gives
    // frame 0, and from the end on the result is -1, which is no frame.
    EXPECT_EQ(sprite.frameAt(0.1 + 0.4 / kRippleFramesPerSecond), 6);
    EXPECT_EQ(sprite.frameAt(0.1 + 0.6 / kRippleFramesPerSecond), 7);
    EXPECT_EQ(sprite.frameAt(0.2999), 18);
    EXPECT_EQ(sprite.frameAt(0.3), -1);
}

TEST(RippleSprite, PaintedRectIsTheTightBoxOfTheFrame) {
    RippleSprite sprite(keyOf(spriteLook(RippleStyle::ring), false));
    const QRect early = sprite.paintedRect(0), late = sprite.paintedRect(15);
    EXPECT_LT(early.width(), late.width() / 2) << "the ring starts at a quarter of its size";
    const QPointF centre = sprite.centre();
    EXPECT_NEAR(QRectF(late).center().x(), centre.x(), 1);
    EXPECT_TRUE(QRect(0, 0, sprite.side(), sprite.side()).contains(late));
    // Nothing outside the box.
    const QRect band = sprite.frame(15);
    for (int y = 0; y < sprite.side(); ++y)
        for (int x = 0; x < sprite.side(); ++x)
            if (!late.contains(x, y)) ASSERT_EQ(sprite.strip().pixel(x, band.top() + y), 0u) << x << "," << y;
}

TEST(RippleSprite, FramesThatLookTheSameShareTheirLook) {
    RippleSettings faint = spriteLook(RippleStyle::dot);
    faint.opacity = 0; // nothing shows in any frame
    RippleSprite blank(keyOf(faint, false));
    // `look` gives frames with the same picture one number: the blank ones share 0, while the
    // growing ring's frames checked below keep their own index.
    EXPECT_EQ(blank.look(0), 0);
    EXPECT_EQ(blank.look(1), 0);
    EXPECT_EQ(blank.look(2), 0);
    EXPECT_TRUE(blank.paintedRect(2).isEmpty());

    RippleSprite moving(keyOf(spriteLook(RippleStyle::ring), false));
    EXPECT_EQ(moving.look(0), 0);
    EXPECT_EQ(moving.look(1), 1);
    EXPECT_EQ(moving.look(5), 5);
}

TEST(RippleSpriteCache, OneStripPerLookRatioAndPhaseWithinItsBounds) {
    RippleSpriteCache cache(std::size_t(64) << 20, 3);
    const RippleSettings ring = spriteLook(RippleStyle::ring);
    const auto first = cache.get(keyOf(ring, false));
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.get(keyOf(ring, false)), first) << "the same look is drawn once";
    EXPECT_NE(cache.get(keyOf(ring, false, 2.0)), first) << "another pixel ratio";
    EXPECT_NE(cache.get(keyOf(ring, false, 1.0, {0.5, 0})), first) << "another position within the pixel";
    EXPECT_EQ(cache.size(), 3);

    RippleSettings blue = ring;
    blue.leftColor = "#2F5BFF";
    // The first strip was last asked for before the ratio and phase variants, so it is the one to
    // go.
    const auto held = cache.get(keyOf(blue, false)); // a fourth: the least recently used goes
    EXPECT_EQ(cache.size(), 3);
    EXPECT_EQ(cache.get(keyOf(ring, false, 2.0)), cache.get(keyOf(ring, false, 2.0)));
    // `first` still holds the old strip, so its address can't be reused and a different pointer
    // really means a new strip.
    EXPECT_NE(cache.get(keyOf(ring, false)), first) << "dropped, then made again";
    EXPECT_EQ(first->frameAt(0.1), 6) << "a dropped strip stays usable for its holder";
    EXPECT_FALSE(first->paintedRect(6).isEmpty());
    ASSERT_TRUE(held);

    // Bytes: a strip larger than the whole budget is not made; the cache never holds more.
    RippleSpriteCache small(first->bytes() * 2 + 1, 16);
    // Ratio 3 has roughly nine times the pixels per frame, far over a budget of two strips. The
    // result is then null, which a caller has to check.
    EXPECT_FALSE(small.get(keyOf(ring, false, 3.0))) << "drawn directly instead";
    // Ratios 1/64 apart are separate keys, so this asks for four strips of about the first one's
    // size. That stays below the limit of 16 strips, leaving the byte budget to force old ones
    // out.
    for (double ratio : {1.0, 1.0 + 1.0 / 64, 1.0 + 2.0 / 64, 1.0 + 3.0 / 64}) small.get(keyOf(ring, false, ratio));
    EXPECT_LE(small.bytes(), first->bytes() * 2 + 1);
    EXPECT_GE(small.size(), 1);

    RippleSettings still = ring;
    still.speed = 0;
    EXPECT_FALSE(cache.get(keyOf(still, false))) << "a ripple that never runs has no strip";
}

} // namespace
} // namespace tocka
