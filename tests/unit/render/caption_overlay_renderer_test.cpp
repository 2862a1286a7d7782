/*
 * Checks how captions are drawn and how the drawn images are reused. The static render call turns
 * a text, a frame size and a style into an image with its position, and is tested through golden
 * images, placement, sample pixels and oversized text. A renderer object adds the cues and a small
 * cache: image() finds the cue for a time and returns its picture, and drawCount() shows whether
 * it was drawn or reused. The counts build up within a test, so the order of calls there matters.
 */
#include "render/captions/caption_overlay_renderer.h"

#include <thread>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "tests/unit/render/golden_image.h"

namespace tocka {
namespace {

const std::string kTwoLines = "the quick brown fox jumps over the lazy dog and then runs far away";

class CaptionOverlayRendererTest : public ::testing::Test {
protected:
    // Qt needs a QGuiApplication before fonts can be used for drawing. This runs before each test,
    // so any one of them can be run alone.
    void SetUp() override { testing::ensureGuiApplication(); }

    // The caption over a mid-grey frame, cut to the block.
    static QImage onGrey(const PlacedCaption& placed) {
        // A new QImage has undefined pixels, so it must be filled before painting. The format has
        // no alpha, so what is compared is the blended result, with grey showing through
        // transparent parts.
        QImage frame(placed.image.size(), QImage::Format_RGB32);
        frame.fill(QColor(128, 128, 128));
        QPainter painter(&frame);
        painter.drawImage(0, 0, placed.image);
        return frame;
    }
};

TEST_F(CaptionOverlayRendererTest, FourStylesAtThreeSizesMatchTheirGoldens) {
    const std::vector<std::pair<QSize, std::string>> sizes = {
        {{1920, 1080}, "1920x1080"}, {{1080, 1920}, "1080x1920"}, {{200, 150}, "200x150"}};
    for (CaptionStyle style : CaptionStyles::allCases) {
        for (const auto& [size, name] : sizes) {
            const QImage drawn = testing::settled([&] {
                return onGrey(*CaptionOverlayRenderer::render(kTwoLines, size, style));
            });
            // The golden's name is made of the style's raw value and the size, so renaming either
            // means renaming the stored image.
            EXPECT_TRUE(testing::matchesGolden(
                drawn, "caption_" + std::string(CaptionStyles::rawValue(style)) + "_" + name));
        }
    }
}

TEST_F(CaptionOverlayRendererTest, TheBlockSitsCentredAboveTheMargin) {
    struct Case {
        QSize frame;
        int bottomGap;
    };
    // The gap follows the height, not the width, and the large frames fit 7 percent of it: 1080 *
    // 0.07 = 75.6, rounded to 76, and 1920 * 0.07 = 134.4, rounded to 134. The small frames would
    // get 7 and 10.5, so a minimum of 12 applies.
    for (const Case& c : {Case{{1920, 1080}, 76}, Case{{1080, 1920}, 134}, Case{{200, 100}, 12}, Case{{200, 150}, 12}}) {
        const auto placed = CaptionOverlayRenderer::render(kTwoLines, c.frame, CaptionStyle::classic);
        ASSERT_TRUE(placed);
        EXPECT_EQ(c.frame.height() - (placed->topLeft.y() + placed->image.height()), c.bottomGap) << c.frame.width();
        const int left = placed->topLeft.x();
        const int right = c.frame.width() - left - placed->image.width();
        // When the space left over is an odd number of pixels, the two sides must differ by one.
        EXPECT_LE(std::abs(left - right), 1) << c.frame.width();
        EXPECT_GE(left, 0);
    }
}

TEST_F(CaptionOverlayRendererTest, EachStyleHasItsLook) {
    auto pixelsOf = [](CaptionStyle style) { return CaptionOverlayRenderer::render("WWWW", {1920, 1080}, style)->image; };
    // Classic and brand fill their box; its corner pixel is the box colour at its opacity.
    const QColor classicCorner = pixelsOf(CaptionStyle::classic).pixelColor(30, 40);
    // Alpha is stored in 8 bits, so 0.62 comes back as 158 / 255, about 0.6196. The tolerance
    // absorbs that step.
    EXPECT_NEAR(classicCorner.alphaF(), 0.62, 0.01);
    EXPECT_EQ(classicCorner.red(), 0);
    const QColor brandCorner = pixelsOf(CaptionStyle::brand).pixelColor(30, 40);
    EXPECT_NEAR(brandCorner.alphaF(), 0.92, 0.01);
    EXPECT_EQ(brandCorner.name(), QStringLiteral("#ff5a1f"));
    // Bold: yellow letters, a black outline, no box; minimal: no box, white letters.
    const QImage bold = pixelsOf(CaptionStyle::bold);
    EXPECT_EQ(bold.pixelColor(2, 2).alpha(), 0);
    // Letter edges are blended by antialiasing, so the scan accepts just fully opaque pixels and
    // needs one of each colour, wherever the font puts it.
    bool yellow = false;
    bool black = false;
    for (int y = 0; y < bold.height(); ++y)
        for (int x = 0; x < bold.width(); ++x) {
            const QColor c = bold.pixelColor(x, y);
            if (c.alpha() == 255 && c.name() == QStringLiteral("#ffe14d")) yellow = true;
            if (c.alpha() == 255 && c.red() < 10 && c.green() < 10 && c.blue() < 10) black = true;
        }
    EXPECT_TRUE(yellow);
    EXPECT_TRUE(black);
    EXPECT_EQ(pixelsOf(CaptionStyle::minimal).pixelColor(2, 2).alpha(), 0);
}

TEST_F(CaptionOverlayRendererTest, CuesOnScreenOnlyAndDrawnOnce) {
    CaptionOverlayRenderer renderer({{1, 2, "one"}, {3, 4, " \n "}, {5, 6, "three"}}, CaptionStyle::minimal);
    const QSize frame(640, 360);
    // A cue covers its start but not its end: 2.0 and 6.0 already find nothing, while 1.0 below
    // finds the first cue. Times outside the cues must not cost a drawing.
    for (double t : {0.0, 2.0, 2.5, 6.0, 100.0}) EXPECT_FALSE(renderer.image(t, frame)) << t;
    EXPECT_EQ(renderer.drawCount(), 0);
    // A cue without words: none, asked again at every frame.
    EXPECT_FALSE(renderer.image(3.1, frame));
    EXPECT_FALSE(renderer.image(3.2, frame));
    EXPECT_EQ(renderer.drawCount(), 2);
    const auto first = renderer.image(1.0, frame);
    const auto again = renderer.image(1.9, frame);
    ASSERT_TRUE(first && again);
    // Equal cache keys mean both results share the same image data, which is stronger than having
    // equal pixels.
    EXPECT_EQ(first->image.cacheKey(), again->image.cacheKey());
    EXPECT_EQ(renderer.drawCount(), 3);
    // Another frame size draws anew.
    ASSERT_TRUE(renderer.image(1.5, QSize(1280, 720)));
    EXPECT_EQ(renderer.drawCount(), 4);
}

// Cue i runs from i to i + 1, so i + 0.5 asks for each cue once. The exact cache size is left
// open: the test needs the last cue to be kept and the first to be dropped after ten.
TEST_F(CaptionOverlayRendererTest, KeepsOnlyTheLastFewCues) {
    std::vector<SRTCue> cues;
    for (int i = 0; i < 10; ++i) cues.push_back({double(i), i + 1.0, "cue " + std::to_string(i)});
    CaptionOverlayRenderer renderer(cues, CaptionStyle::classic);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(renderer.image(i + 0.5, {320, 180}));
    EXPECT_EQ(renderer.drawCount(), 10);
    ASSERT_TRUE(renderer.image(9.7, {320, 180})); // kept
    EXPECT_EQ(renderer.drawCount(), 10);
    ASSERT_TRUE(renderer.image(0.7, {320, 180})); // long gone: drawn again
    EXPECT_EQ(renderer.drawCount(), 11);
}

// The two times differ but fall in the same cue, so both calls must share one drawing, whichever
// thread comes first. Each thread writes its own result, and those are read after both joins, so
// the test itself has no data race.
TEST_F(CaptionOverlayRendererTest, TwoThreadsAskingForOneCueDrawItOnce) {
    CaptionOverlayRenderer renderer({{0, 10, kTwoLines}}, CaptionStyle::bold);
    std::optional<PlacedCaption> a;
    std::optional<PlacedCaption> b;
    std::thread one([&] { a = renderer.image(1, {1280, 720}); });
    std::thread two([&] { b = renderer.image(2, {1280, 720}); });
    one.join();
    two.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(renderer.drawCount(), 1);
    EXPECT_EQ(a->image.cacheKey(), b->image.cacheKey());
}

TEST_F(CaptionOverlayRendererTest, AHugeCueStaysInsideTheFrame) {
    std::string huge;
    for (int i = 0; i < 20000; ++i) huge += "word" + std::to_string(i) + " ";
    // The text cannot fit any of these frames in full, so the block has to be limited by the
    // frame, even at a height of 40.
    for (QSize frame : {QSize(1920, 1080), QSize(200, 150), QSize(120, 40)}) {
        const auto placed = CaptionOverlayRenderer::render(huge, frame, CaptionStyle::brand);
        ASSERT_TRUE(placed) << frame.width();
        EXPECT_GE(placed->topLeft.y(), 0);
        EXPECT_LE(placed->topLeft.y() + placed->image.height(), frame.height());
        EXPECT_LE(placed->topLeft.x() + placed->image.width(), frame.width());
    }
    // One over-long word: cut, at most four lines, inside the margin.
    const auto placed = CaptionOverlayRenderer::render(std::string(5000, 'x'), {1920, 1080}, CaptionStyle::classic);
    ASSERT_TRUE(placed);
    EXPECT_LE(placed->image.height(), 1080 - 76);
    // Much tighter than the margin check: 4 * 48.6 * 1.4 = 272.16, plus 27.2 for both paddings and
    // 2 spare pixels, is about 301.4. A fifth line would bring the lines alone to 340.2.
    EXPECT_LT(placed->image.height(), 4 * 48.6 * 1.4 + 2 * 0.28 * 48.6 + 2);
}

} // namespace
} // namespace tocka
