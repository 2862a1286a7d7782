#include "render/screenshot/image_filters.h"
#include "render/screenshot/screenshot_encoder.h"
#include "render/screenshot/screenshot_renderer.h"
#include "render/screenshot/shadow.h"
#include "render/screenshot/text_metrics.h"
#include "tests/unit/render/golden_image.h"

#include <cmath>
#include <functional>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

namespace tocka {
namespace {

using testing::ensureGuiApplication;
using testing::matchesGolden;
using testing::settled;

// A fixed pattern of known colours: four bars, a checkerboard and a diagonal line, 300 × 200.
QImage pattern() {
    QImage image(300, 200, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor bars[] = {QColor(220, 40, 40), QColor(40, 180, 60), QColor(40, 80, 220), QColor(240, 220, 40)};
    for (int i = 0; i < 4; ++i) p.fillRect(i * 75, 0, 75, 100, bars[i]);
    for (int y = 100; y < 200; y += 10)
        for (int x = 0; x < 300; x += 10) p.fillRect(x, y, 10, 10, ((x + y) / 10) % 2 ? Qt::white : Qt::black);
    p.setPen(QPen(Qt::magenta, 3));
    p.drawLine(0, 0, 300, 200);
    return image;
}

Annotation mark(AnnotationShape shape, const char* color = "#FF5A1F", double lineWidth = 4) {
    return {Uuid::random(), std::move(shape), color, lineWidth};
}

QImage rendered(const ScreenshotDocument& document, const QImage& image = pattern()) {
    ensureGuiApplication();
    std::optional<QImage> out = ScreenshotRenderer::render(image, document, nullptr, {});
    return out ? *out : QImage();
}

ScreenshotDocument bare() { return ScreenshotDocument::make(300, 200, 1); }

TEST(ScreenshotRendererTest, EveryMarkOnThePattern) {
    ScreenshotDocument doc = bare();
    doc.add(mark(ArrowMark{{20, 180}, {140, 110}}));
    doc.add(mark(RedactMark{{160, 20, 60, 60}, false}));   // listed after the arrow, drawn under it
    doc.add(mark(RedactMark{{250, 120, 80, 60}, true}));   // half outside: painted inside only
    doc.add(mark(BoxMark{{30, 20, 100, 60}, 12}, "#2F5BFF"));
    doc.add(mark(TextMark{{150, 100}, "Hi", 28}, "#FFFFFF"));
    doc.add(mark(StepMark{{270, 30}, 1}, "#19C39C"));
    doc.add(mark(RippleMark{{60, 150}, RippleStyle::ring, 48}));
    doc.add(mark(ArrowMark{{200, 190}, {200, 40}}, "banana")); // unparsable: orange
    EXPECT_TRUE(matchesGolden(rendered(doc), "screenshot_every_mark"));
}

TEST(ScreenshotRendererTest, RippleStylesStepsAndText) {
    ScreenshotDocument doc = bare();
    const RippleStyle styles[] = {RippleStyle::ring, RippleStyle::doubleRing, RippleStyle::glow, RippleStyle::dot};
    for (int i = 0; i < 4; ++i) doc.add(mark(RippleMark{{40.0 + 70 * i, 40}, styles[i], 56}, "#2F5BFF", 3));
    doc.add(mark(StepMark{{40, 120}, 7}));
    doc.add(mark(StepMark{{100, 120}, 12}, "#2F5BFF", 4));
    doc.add(mark(StepMark{{160, 120}, -3}, "#1B1A17", 2));
    doc.add(mark(StepMark{{220, 120}, 4}, "#FFFFFF", 4));
    doc.add(mark(TextMark{{10, 150}, "a\n\nb", 14}, "#FFFFFF"));
    doc.add(mark(RippleMark{{270, 170}, RippleStyle::ring, 30}, "#FF5A1F", 0.3));
    EXPECT_TRUE(matchesGolden(rendered(doc), "screenshot_ripples_steps_text"));
}

TEST(ScreenshotRendererTest, SpotlightsDimOnceWithClearHoles) {
    ScreenshotDocument doc = bare();
    doc.add(mark(SpotlightMark{{20, 20, 120, 80}}));
    doc.add(mark(SpotlightMark{{100, 60, 120, 100}}));
    const QImage out = rendered(doc);
    EXPECT_TRUE(matchesGolden(out, "screenshot_two_spotlights"));
    const QImage source = pattern();
    EXPECT_EQ(out.pixel(110, 70), source.pixel(110, 70)); // inside both holes: untouched
    const QColor dimmed = out.pixelColor(290, 10), plain = source.pixelColor(290, 10);
    EXPECT_NEAR(dimmed.red(), plain.red() * 0.4, 2); // dimmed once at 0.6
}

TEST(ScreenshotRendererTest, FramesShadowsAndCorners) {
    struct Case {
        const char* golden;
        int preset;
        double shadow;
        double radius;
    };
    for (const Case& c : std::vector<Case>{{"screenshot_frame_gradient_shadow40", 0, 40, 20},
                                           {"screenshot_frame_solid_shadow20", 4, 20, 20},
                                           {"screenshot_frame_dark_shadow0_radius1000", 5, 0, 1000}}) {
        ScreenshotDocument doc = bare();
        BackgroundFrame frame = BackgroundFrame::presets()[std::size_t(c.preset)];
        frame.padding = 48;
        frame.shadow = c.shadow;
        frame.cornerRadius = c.radius;
        doc.frame = frame;
        doc.add(mark(ArrowMark{{-30, 100}, {150, 100}})); // clipped to the rounded image
        EXPECT_TRUE(matchesGolden(rendered(doc), c.golden)) << c.golden;
    }
}

TEST(ScreenshotRendererTest, SizesPaddingAndShadowDrop) {
    ScreenshotDocument doc = bare();
    EXPECT_EQ(rendered(doc).size(), QSize(300, 200));
    struct Case {
        double padding;
        QSize size;
        QPoint imageAt;
    };
    for (const Case& c : std::vector<Case>{{10.4, {320, 220}, {10, 10}}, {10.5, {322, 222}, {11, 11}}, {-5, {300, 200}, {0, 0}}}) {
        doc.frame = BackgroundFrame{BackgroundFrame::Fill::solid, "#FFFFFF", "#FFFFFF", c.padding, 0, 0};
        const QImage out = rendered(doc);
        EXPECT_EQ(out.size(), c.size) << c.padding;
        EXPECT_EQ(out.pixel(c.imageAt), pattern().pixel(0, 0)) << c.padding;
    }

    // A black square on white with shadow 20: the darkness above the image at distance k equals
    // the darkness below it at k + 14, so the shadow sits 7 pixels lower.
    QImage black(100, 100, QImage::Format_RGB32);
    black.fill(Qt::black);
    ScreenshotDocument square = ScreenshotDocument::make(100, 100, 1);
    square.frame = BackgroundFrame{BackgroundFrame::Fill::solid, "#FFFFFF", "#FFFFFF", 80, 0, 20};
    const QImage out = rendered(square, black);
    auto darkness = [&](int y) { return 255 - qRed(out.pixel(130, y)); };
    for (int k = 1; k <= 12; ++k) EXPECT_NEAR(darkness(80 - k), darkness(180 - 1 + k + 14), 3) << k;
    EXPECT_GT(darkness(180 + 3), darkness(80 - 4) + 10);
}

// The blurred copy is made small and stretched over the image when painted; stretched, it must
// look like the full-size blur of the same strength: a few levels apart at most, and no
// pattern left (the blur of the bars and checkerboard is far from the pattern itself).
TEST(ScreenshotRendererTest, SmallBlurCopyLooksLikeTheFullSizeBlur) {
    ensureGuiApplication();
    for (double scale : {1.0, 2.0}) {
        const RedactionImages copies = RedactionImages::make(pattern(), scale);
        ASSERT_TRUE(copies.blurred);
        EXPECT_LT(copies.blurred->width(), 300);
        QImage stretched(300, 200, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&stretched);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(0, 0, 300, 200), *copies.blurred);
        }
        const QImage full = ImageFilters::gaussianBlur(pattern(), std::max(14 * scale, 10.0));
        const QImage original = pattern().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int largest = 0;
        double total = 0, fromPattern = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                for (int shift : {0, 8, 16}) {
                    const int a = int(stretched.pixel(x, y) >> shift & 0xFF), b = int(full.pixel(x, y) >> shift & 0xFF);
                    largest = std::max(largest, std::abs(a - b));
                    total += std::abs(a - b);
                    fromPattern += std::abs(a - int(original.pixel(x, y) >> shift & 0xFF));
                }
        const double samples = 300.0 * 200 * 3;
        EXPECT_LE(total / samples, 2.0) << "scale " << scale;
        EXPECT_LE(largest, 12) << "scale " << scale;
        EXPECT_GT(fromPattern / samples, 20.0) << "scale " << scale;
    }
}

// How far two pictures of one size are apart: the mean and the largest difference of a colour
// or alpha channel.
struct PictureDistance {
    double mean = 0;
    int largest = 0;
};
PictureDistance distanceOf(const QImage& a, const QImage& b) {
    PictureDistance d;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift : {0, 8, 16, 24}) {
                const int difference = std::abs(int(a.pixel(x, y) >> shift & 0xFF) - int(b.pixel(x, y) >> shift & 0xFF));
                d.largest = std::max(d.largest, difference);
                total += difference;
            }
    d.mean = total / (double(a.width()) * a.height() * 4);
    return d;
}

// An opaque capture is painted straight onto the picture, its rounded corners and edges blended
// with the frame afterwards; a capture with an alpha channel goes through a layer cut to the
// rounded path. For the same opaque pixels both give the same picture, also where marks and a
// spotlight cross the corners and where the image's edges fall between pixels (padding 10.4).
TEST(ScreenshotRendererTest, OpaqueCapturesLookAsThroughALayer) {
    struct Case {
        int preset;
        double padding, shadow, radius;
    };
    ScreenshotDocument doc = bare();
    doc.add(mark(ArrowMark{{-30, -20}, {90, 60}}));
    doc.add(mark(BoxMark{{230, 140, 90, 80}, 0}, "#2F5BFF", 8));
    doc.add(mark(SpotlightMark{{-10, 150, 80, 70}}));
    doc.add(mark(TextMark{{200, 10}, "Corner", 30}, "#FFFFFF"));
    const QImage withAlpha = pattern().convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(withAlpha.hasAlphaChannel());
    ASSERT_FALSE(pattern().hasAlphaChannel());
    for (const Case& c : std::vector<Case>{{0, 48, 40, 20}, {4, 10.4, 20, 1000}, {5, 30, 0, 35}}) {
        BackgroundFrame frame = BackgroundFrame::presets()[std::size_t(c.preset)];
        frame.padding = c.padding;
        frame.shadow = c.shadow;
        frame.cornerRadius = c.radius;
        doc.frame = frame;
        const QImage straight = settled([&] { return rendered(doc); });
        const QImage layered = settled([&] { return rendered(doc, withAlpha); });
        ASSERT_EQ(straight.size(), layered.size());
        const PictureDistance d = distanceOf(straight, layered);
        EXPECT_LE(d.largest, 2) << "preset " << c.preset << " padding " << c.padding;
        // The corners are rounded at all: the frame shows in the picture's first image pixel.
        const int at = int(std::round(c.padding));
        EXPECT_NE(straight.pixel(at, at), pattern().pixel(0, 0)) << "preset " << c.preset;
    }
}

// A mark's shadow from σ 2 device pixels on is made at half resolution and drawn back enlarged;
// it must look like the shadow made at full size (the mask blurred as it is, cast down): within
// a level or two on average, a few at most, and a real shadow (far from none).
TEST(ScreenshotRendererTest, HalfSizeMarkShadowsLookLikeFullSizeOnes) {
    ensureGuiApplication();
    struct Case {
        const char* name;
        double blur;
        std::function<void(QPainter&)> paint;
        QRectF area;
    };
    const QFont font = TextMetrics::font(40);
    const std::vector<Case> cases{
        {"text, sigma 3.6", 7.2,
         [&](QPainter& p) {
             p.setFont(font);
             p.setPen(Qt::black);
             p.drawText(QPointF(40, 90), QStringLiteral("Look here"));
         },
         QRectF(0, 20, 300, 120)},
        {"step, sigma 4.2", 8.4,
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             p.drawEllipse(QRectF(100, 40, 56, 56));
         },
         QRectF(100, 40, 56, 56)},
        {"arrow, sigma 2.4", 4.8,
         [](QPainter& p) {
             p.setPen(QPen(Qt::black, 8, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(30, 30), QPointF(250, 120));
         },
         QRectF(20, 20, 240, 110)},
        {"thin arrow, sigma 1.5 (full size)", 3.0,
         [](QPainter& p) {
             p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(30, 120), QPointF(250, 40));
         },
         QRectF(20, 30, 240, 100)},
    };
    for (const Case& c : cases) {
        const double offset = 0.04 * c.blur / 0.18, alpha = 0.4;
        QImage made(300, 160, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::white);
        {
            QPainter p(&made);
            ScreenshotShadow::draw(p, c.area, offset, c.blur, alpha, c.paint);
        }
        QImage mask(300, 160, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            c.paint(p);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(mask.rect(), QColor::fromRgbF(0, 0, 0, float(alpha)));
        }
        QImage reference(300, 160, QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::white);
        {
            QPainter p(&reference);
            p.drawImage(QPointF(0, offset), ImageFilters::gaussianBlur(mask, c.blur / 2));
        }
        QImage white(300, 160, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        const PictureDistance d = distanceOf(made, reference);
        EXPECT_LE(d.mean, 1.0) << c.name;
        EXPECT_LE(d.largest, 12) << c.name;
        EXPECT_GT(distanceOf(reference, white).mean, 4 * std::max(d.mean, 0.25)) << c.name;
    }
}

TEST(ScreenshotRendererTest, MissingRedactionCopyFailsAndHiddenMarksVanish) {
    ensureGuiApplication();
    ScreenshotDocument doc = bare();
    const Annotation box = mark(BoxMark{{10, 10, 100, 100}, 0});
    doc.add(box);
    doc.add(mark(RedactMark{{150, 120, 50, 50}, true}));
    RedactionImages onlyBlur;
    onlyBlur.blurred = pattern();
    EXPECT_EQ(ScreenshotRenderer::render(pattern(), doc, &onlyBlur, {}), std::nullopt);
    const RedactionImages both = RedactionImages::make(pattern(), 1);
    const std::optional<QImage> drawn = ScreenshotRenderer::render(pattern(), doc, &both, {box.id});
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->pixel(10, 50), pattern().pixel(10, 50)); // the hidden box left no line
    EXPECT_NE(drawn->pixel(175, 145), pattern().pixel(175, 145));
}

TEST(ScreenshotRendererTest, ColoursAndTextSizes) {
    ensureGuiApplication();
    EXPECT_EQ(ScreenshotRenderer::contrastColor("#FFFFFF"), QColor(0x1B, 0x1A, 0x17));
    EXPECT_EQ(ScreenshotRenderer::contrastColor("#000000"), QColor(Qt::white));
    EXPECT_EQ(ScreenshotRenderer::contrastColor("banana"), QColor(Qt::white));
    EXPECT_EQ(ScreenshotRenderer::color("banana", 0.5), QColor::fromRgbF(1.0f, 0.35f, 0.12f, 0.5f));
    const ShotSize empty = TextMetrics::size(QString(), 20);
    EXPECT_EQ(empty.width, 10);
    EXPECT_EQ(empty.height, TextMetrics::lineHeight(20));
    const ShotSize two = TextMetrics::size(QStringLiteral("ab\ncdef"), 20);
    EXPECT_EQ(two.width, std::ceil(TextMetrics::lineWidth(QStringLiteral("cdef"), 20)));
    EXPECT_EQ(two.height, 2 * TextMetrics::lineHeight(20));
    EXPECT_EQ(TextMetrics::font(20).family(), QStringLiteral("DejaVu Sans"));
}

// The measure remembers sizes: asking again, with another text, or at another size each gives
// what laying the text out gives, so an edited mark is never measured by its old text.
TEST(ScreenshotRendererTest, RememberedTextSizesFollowTextAndSize) {
    ensureGuiApplication();
    const FontTextMeasure measure;
    struct Case {
        std::string text;
        double size;
    };
    for (int round = 0; round < 2; ++round)
        for (const Case& c : std::vector<Case>{{"Look here", 20}, {"Look here\nand here too", 20},
                                               {"Look here", 36}, {"", 20}, {"Look", 20}}) {
            const ShotSize expected = TextMetrics::size(QString::fromStdString(c.text), c.size);
            const ShotSize got = measure.size(c.text, c.size);
            EXPECT_EQ(got.width, expected.width) << c.text << " " << c.size << " round " << round;
            EXPECT_EQ(got.height, expected.height) << c.text << " " << c.size << " round " << round;
        }
}

TEST(ScreenshotEncoderTest, SizesResolutionAndNoMetadata) {
    ensureGuiApplication();
    QImage capture(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    capture.fill(QColor(10, 20, 30, 128));
    struct Case {
        const char* preset;
        QSize size;
        int dpi;
        const char* format;
    };
    for (const Case& c : std::vector<Case>{{"original-png", {2880, 1800}, 144, "png"},
                                           {"png-1x", {1440, 900}, 72, "png"},
                                           {"jpeg-web", {1440, 900}, 72, "jpeg"}}) {
        const std::optional<QByteArray> bytes = ScreenshotEncoder::encode(capture, ExportPreset::named(c.preset), 2);
        ASSERT_TRUE(bytes) << c.preset;
        QBuffer buffer(const_cast<QByteArray*>(&*bytes));
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), c.format) << c.preset;
        const QImage back = reader.read();
        EXPECT_EQ(back.size(), c.size) << c.preset;
        EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, c.dpi, 0.6) << c.preset;
        EXPECT_TRUE(back.textKeys().isEmpty()) << c.preset;
        EXPECT_FALSE(bytes->contains("tEXt") || bytes->contains("Exif")) << c.preset;
    }
    // JPEG is drawn on white: the half-transparent fill comes out light, not dark.
    const auto jpeg = ScreenshotEncoder::encode(capture, ExportPreset::named("jpeg-high"), 2);
    EXPECT_GT(qRed(QImage::fromData(*jpeg).pixel(5, 5)), 100);
    EXPECT_EQ(ScreenshotEncoder::resample(capture, false, 2880, 1800)->constBits(), capture.constBits());

    // An opaque picture is written without an alpha channel, with the same colours; one with a
    // translucent pixel keeps its alpha.
    QImage opaque = pattern().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (bool translucent : {false, true}) {
        if (translucent) opaque.setPixel(299, 199, qRgba(10, 20, 30, 128));
        const auto png = ScreenshotEncoder::encode(opaque, ExportPreset::named("original-png"), 1);
        ASSERT_TRUE(png);
        const QImage back = QImage::fromData(*png);
        EXPECT_EQ(back.hasAlphaChannel(), translucent);
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(10, 10), opaque.pixel(10, 10));
        EXPECT_EQ(qAlpha(back.pixel(299, 199)), translucent ? 128 : 255);
    }
}

} // namespace
} // namespace tocka
