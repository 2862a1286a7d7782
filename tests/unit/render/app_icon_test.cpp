#include "render/icons/app_icon.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

bool isOrange(QColor c) { return c.red() > 200 && c.green() >= 40 && c.green() <= 110 && c.blue() < 60; }
bool isCream(QColor c) { return c.red() > 240 && c.green() > 235 && c.blue() > 225 && c.alpha() == 255; }

TEST(AppIconTest, AnOrangeRoundedSquareHoldingTheCreamGlyphAtEverySize) {
    for (int size : {16, 32, 96, 256}) {
        SCOPED_TRACE(size);
        const QImage icon = drawAppIcon(size);
        ASSERT_EQ(icon.size(), QSize(size, size));
        // Rounded corners: transparent outside.
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(icon.pixelColor(size - 1, size - 1).alpha(), 0);
        // The body near its left edge, away from the glyph.
        EXPECT_TRUE(isOrange(icon.pixelColor(size / 8, size / 2))) << icon.pixelColor(size / 8, size / 2).name().toStdString();
        // The glyph covers a fair part of the square.
        int cream = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) cream += isCream(icon.pixelColor(x, y));
        }
        EXPECT_GT(cream, size * size / 40);
        EXPECT_LT(cream, size * size / 4);
    }
}

} // namespace
} // namespace tocka
