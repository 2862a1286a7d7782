#include "render/icons/status_icon.h"

#include <cmath>

#include <QImage>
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

        // Transparent beyond the glyph's bounds (one pixel of antialiasing allowed).
        const double reach = g.ringRadius + g.ringWidth / 2;
        const QRectF glyph = g.pointer.boundingRect().united(
            QRectF(g.ringCentre.x() - reach, g.ringCentre.y() - reach, 2 * reach, 2 * reach));
        const QRectF margin = glyph.adjusted(-1, -1, 1, 1);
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
            // The ring against the same ring drawn at full strength.
            const std::vector<QPoint> ring = onRing(g, size);
            const int full = maxAlpha(draw(StatusIconState::on, size), ring);
            EXPECT_NEAR(maxAlpha(image, ring), full * c.ringOpacity, 10); // antialiasing rounds unevenly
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
        int inkPixels = 0;
        for (const QPoint& p : onRing(g, size)) {
            const QColor c = image.pixelColor(p);
            if (c.alpha() < 200) continue;
            ++inkPixels;
            EXPECT_EQ(c.rgb() & 0xFFFFFF, white.rgb() & 0xFFFFFF);
        }
        EXPECT_GT(inkPixels, 4);
    }
}

} // namespace
} // namespace tocka
