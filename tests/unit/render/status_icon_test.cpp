#include "render/icons/status_icon.h"

#include <cmath>

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <gtest/gtest.h>

namespace tocka {
namespace {

constexpr int kSizes[] = {16, 22, 24, 32};
const QColor kInk(20, 120, 220);

QImage draw(StatusIconState state, int size, bool ringActive = true, QColor ink = kInk) {
    return drawStatusIcon(state, size, ink, ringActive).convertToFormat(QImage::Format_ARGB32);
}

// Pixels whose whole square lies inside the pointer (safely away from its antialiased edge).
std::vector<QPoint> insidePointer(const StatusIconGeometry& g, int size) {
    std::vector<QPoint> out;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (g.pointer.contains(QRectF(x - 0.1, y - 0.1, 1.2, 1.2))) out.emplace_back(x, y);
    return out;
}

// Pixels on the ring's stroke, away from the pointer.
std::vector<QPoint> onRing(const StatusIconGeometry& g, int size) {
    std::vector<QPoint> out;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            const double d = std::hypot(centre.x() - g.ringCentre.x(), centre.y() - g.ringCentre.y());
            if (std::abs(d - g.ringRadius) <= g.ringWidth / 2 && !g.pointer.intersects(QRectF(x - 1, y - 1, 3, 3)))
                out.emplace_back(x, y);
        }
    return out;
}

int maxAlpha(const QImage& image, const std::vector<QPoint>& pixels) {
    int best = 0;
    for (const QPoint& p : pixels) best = std::max(best, image.pixelColor(p).alpha());
    return best;
}

// `image` laid over `background`, as a panel of that colour shows it.
QImage over(const QImage& image, const QColor& background) {
    QImage out(image.size(), QImage::Format_ARGB32);
    out.fill(background);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

// How strongly `ink` shows at each of `pixels` (0 to 255, the best of them), seen over the
// halo's tone, where the halo itself does not show.
int maxInkStrength(const QImage& image, const QColor& ink, const std::vector<QPoint>& pixels) {
    const QColor halo = statusIconHalo(ink);
    const QImage seen = over(image, halo);
    // The channel where ink and halo differ most carries the measure.
    const int dr = ink.red() - halo.red(), dg = ink.green() - halo.green(), db = ink.blue() - halo.blue();
    int best = 0;
    for (const QPoint& p : pixels) {
        const QColor c = seen.pixelColor(p);
        double strength = 0;
        if (std::abs(dr) >= std::abs(dg) && std::abs(dr) >= std::abs(db)) strength = double(c.red() - halo.red()) / dr;
        else if (std::abs(dg) >= std::abs(db)) strength = double(c.green() - halo.green()) / dg;
        else strength = double(c.blue() - halo.blue()) / db;
        best = std::max(best, int(std::lround(255 * strength)));
    }
    return best;
}

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(StatusIconTest, ThePointerIsTheDesignedArrowWithItsNotch) {
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        const double s = size / 18.0;
        const StatusIconGeometry g = statusIconGeometry(size);
        const QRectF bounds = g.pointer.boundingRect();
        // Within the corners (5, 3.5) .. (14.9, 15.5), the rounding only eating into them.
        EXPECT_GE(bounds.left(), 5.0 * s - 0.01);
        EXPECT_GE(bounds.top(), 3.5 * s - 0.01);
        EXPECT_LE(bounds.right(), 14.9 * s + 0.01);
        EXPECT_LE(bounds.bottom(), 15.5 * s + 0.01);
        EXPECT_GT(bounds.width(), 0.7 * 9.9 * s);
        EXPECT_GT(bounds.height(), 0.65 * 12.0 * s);
        EXPECT_TRUE(g.pointer.contains(QPointF(9.5, 9.0) * s)) << "the body";
        EXPECT_FALSE(g.pointer.contains(QPointF(12.0, 13.0) * s)) << "the notch between wing and tail";
        // The ring sits at the tip, inside the image.
        EXPECT_LT(std::hypot(g.ringCentre.x() - 3.3 * s, g.ringCentre.y() - 3.3 * s), 0.75);
        EXPECT_GE(g.ringCentre.x() - g.ringRadius - g.ringWidth / 2, 0.0);
        EXPECT_GE(g.ringWidth, 1.0);
    }
}

TEST(StatusIconTest, OnDrawsSolidInkInsideTheGlyphAndNothingOutside) {
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        const QImage image = draw(StatusIconState::on, size);
        ASSERT_EQ(image.size(), QSize(size, size));
        const StatusIconGeometry g = statusIconGeometry(size);

        const std::vector<QPoint> inside = insidePointer(g, size);
        ASSERT_GT(inside.size(), size_t(size * size / 30));
        for (const QPoint& p : inside) {
            const QColor c = image.pixelColor(p);
            ASSERT_EQ(c.alpha(), 255) << p.x() << "," << p.y();
            ASSERT_EQ(c.rgb() & 0xFFFFFF, kInk.rgb() & 0xFFFFFF) << p.x() << "," << p.y();
        }
        // The ring is solid: its best-covered pixels nearly opaque, even at 16 px.
        EXPECT_GE(maxAlpha(image, onRing(g, size)), 190);

        // Transparent beyond the glyph's bounds and its halo (one pixel of antialiasing allowed).
        const double reach = g.ringRadius + g.ringWidth / 2;
        const QRectF glyph = g.pointer.boundingRect().united(
            QRectF(g.ringCentre.x() - reach, g.ringCentre.y() - reach, 2 * reach, 2 * reach));
        const double halo = 1 + std::max(1.0, size / 18.0);
        const QRectF margin = glyph.adjusted(-halo, -halo, halo, halo);
        int outside = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (margin.intersects(QRectF(x, y, 1, 1))) continue;
                ++outside;
                ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
            }
        EXPECT_GT(outside, 2 * size) << "the glyph leaves a margin at the right and bottom";
    }
}

TEST(StatusIconTest, OpacityFollowsTheLook) {
    struct Case {
        const char* name;
        StatusIconState state;
        bool ringActive;
        double pointerOpacity;
        double ringOpacity;
    };
    const std::vector<Case> cases = {
        {"on", StatusIconState::on, true, 1.0, 1.0},
        {"off", StatusIconState::off, true, 0.45, 0.45},
        {"off ignores the ring flag", StatusIconState::off, false, 0.45, 0.45},
        {"recording while on", StatusIconState::recording, true, 1.0, 1.0},
        {"recording while off", StatusIconState::recording, false, 1.0, 0.45},
    };
    for (const Case& c : cases) {
        for (int size : kSizes) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
            const QImage image = draw(c.state, size, c.ringActive);
            const StatusIconGeometry g = statusIconGeometry(size);
            for (const QPoint& p : insidePointer(g, size))
                ASSERT_NEAR(image.pixelColor(p).alpha(), 255 * c.pointerOpacity, 2);
            // The ring against the same ring drawn at full strength, seen over the halo's tone.
            const std::vector<QPoint> ring = onRing(g, size);
            const int full = maxInkStrength(draw(StatusIconState::on, size), kInk, ring);
            EXPECT_NEAR(maxInkStrength(image, kInk, ring), full * c.ringOpacity, 10); // antialiasing rounds unevenly
        }
    }
}

TEST(StatusIconTest, RecordingPaintsThePointerRedAndKeepsTheRingInInk) {
    const QColor white(255, 255, 255);
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        // A white ink, as on a dark panel: the red must not come from the ink.
        const QImage image = draw(StatusIconState::recording, size, true, white);
        const StatusIconGeometry g = statusIconGeometry(size);
        for (const QPoint& p : insidePointer(g, size)) {
            const QColor c = image.pixelColor(p);
            ASSERT_GT(c.red(), 200);
            ASSERT_LT(c.green(), 100);
            ASSERT_LT(c.blue(), 100);
        }
        // The ring's pixels are the ink, or the ink blended with its black halo at the edges:
        // grey, never tinted red.
        int inkPixels = 0;
        for (const QPoint& p : onRing(g, size)) {
            const QColor c = image.pixelColor(p);
            if (c.alpha() < 200) continue;
            EXPECT_NEAR(c.red(), c.green(), 2) << p.x() << "," << p.y();
            EXPECT_NEAR(c.green(), c.blue(), 2) << p.x() << "," << p.y();
            if (c.red() >= 180) ++inkPixels; // mostly ink
        }
        EXPECT_GT(inkPixels, 4);
    }
}

TEST(StatusIconTest, StaysLegibleOnAPanelOfItsOwnInksTone) {
    // The ink comes from tocka's palette, the panel from the desktop's: a light ink on a light
    // panel (a dark theme in a light panel) or a dark one on a dark panel. The halo of the
    // opposite tone keeps an outline of the glyph standing out of the panel.
    const QColor inks[] = {QColor(255, 255, 255), QColor(238, 238, 236), QColor(0, 0, 0), QColor(46, 52, 54)};
    for (const QColor& ink : inks) {
        for (int size : kSizes) {
            SCOPED_TRACE(ink.name().toStdString() + " at " + std::to_string(size));
            for (StatusIconState state : {StatusIconState::on, StatusIconState::recording}) {
                const QImage seen = over(draw(state, size, true, ink), ink);
                int standing = 0;
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                        if (contrast(seen.pixelColor(x, y), ink) >= 3.0) ++standing;
                // Around the pointer and the ring: at least two pixels per pixel of the icon's side.
                EXPECT_GE(standing, 2 * size);
            }
        }
        // The halo is the tone farther from the ink.
        EXPECT_GE(contrast(statusIconHalo(ink), ink), contrast(ink.lightness() > 127 ? Qt::white : Qt::black, ink));
    }
}

} // namespace
} // namespace tocka
