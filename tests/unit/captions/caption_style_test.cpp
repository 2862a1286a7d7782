/*
 * Checks the fixed look of the caption styles and the sizes worked out from the frame. The layout
 * steps build on one another: width and height give the font size, and the width with that font
 * size gives the characters per line.
 */
#include "core/captions/caption_style.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(CaptionStyle, RawValuesAndProperties) {
    std::string raws;
    for (CaptionStyle s : CaptionStyles::allCases) raws += std::string(CaptionStyles::rawValue(s)) + " ";
    EXPECT_EQ(raws, "classic bold minimal brand ");
    EXPECT_EQ(CaptionStyles::fromRawValue("bold"), CaptionStyle::bold);
    EXPECT_EQ(CaptionStyles::fromRawValue("Bold"), std::nullopt);
    EXPECT_EQ(CaptionStyles::fromRawValue(""), std::nullopt);

    EXPECT_EQ(CaptionStyles::title(CaptionStyle::brand), "tocka (white on orange)");
    EXPECT_EQ(CaptionStyles::textColorHex(CaptionStyle::bold), "#FFE14D");
    EXPECT_EQ(CaptionStyles::boxColorHex(CaptionStyle::classic), "#000000");
    EXPECT_EQ(CaptionStyles::boxColorHex(CaptionStyle::brand), "#FF5A1F");
    EXPECT_EQ(CaptionStyles::boxColorHex(CaptionStyle::bold), std::nullopt);
    EXPECT_EQ(CaptionStyles::boxColorHex(CaptionStyle::minimal), std::nullopt);
    // The opacity has a value even for styles without a box, so boxColorHex tells whether a box
    // exists.
    for (CaptionStyle s : CaptionStyles::allCases)
        EXPECT_EQ(CaptionStyles::boxOpacity(s), s == CaptionStyle::brand ? 0.92 : 0.62);
    EXPECT_TRUE(CaptionStyles::hasOutline(CaptionStyle::bold));
    EXPECT_FALSE(CaptionStyles::hasOutline(CaptionStyle::minimal));
    EXPECT_TRUE(CaptionStyles::hasShadow(CaptionStyle::minimal));
    EXPECT_FALSE(CaptionStyles::hasShadow(CaptionStyle::brand));
    EXPECT_TRUE(CaptionStyles::isHeavy(CaptionStyle::brand));
    EXPECT_FALSE(CaptionStyles::isHeavy(CaptionStyle::classic));
}

TEST(CaptionLayout, WorkedValues) {
    struct Case {
        double w, h, font, margin;
        int chars;
    };
    // Landscape takes 0.045 of the height, 1080 * 0.045 = 48.6; portrait and square take 0.06 of
    // the width, 1080 * 0.06 = 64.8. The last two rows hit the limits: 129.6 is held at 120 and
    // 6.75 is raised to 14.
    const std::vector<Case> cases = {
        {1920, 1080, 48.6, 75.6, 48}, {1080, 1920, 64.8, 134.4, 26}, {1280, 720, 32.4, 50.4, 48},
        {1000, 1000, 60.0, 70.0, 26}, {5120, 2880, 120.0, 201.6, 48}, {200, 150, 14.0, 12.0, 22},
    };
    for (const Case& c : cases) {
        const double f = CaptionLayout::fontSize(c.w, c.h);
        EXPECT_NEAR(f, c.font, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(CaptionLayout::bottomMargin(c.h), c.margin, 1e-9);
        EXPECT_EQ(CaptionLayout::maxCharsPerLine(c.w, f), c.chars);
    }
    EXPECT_EQ(CaptionLayout::maxCharsPerLine(1920, 0), 42);
    EXPECT_EQ(CaptionLayout::maxCharsPerLine(1, 120), 12);
    EXPECT_EQ(CaptionLayout::maxCharsPerLine(1e9, 14), 48);
    // Infinity over infinity is not a number and gets the fallback 42, while infinity over 14 is
    // merely too large and is held at 48.
    EXPECT_EQ(CaptionLayout::maxCharsPerLine(INFINITY, INFINITY), 42);
    EXPECT_EQ(CaptionLayout::maxCharsPerLine(INFINITY, 14), 48);
    EXPECT_EQ(CaptionLayout::fontSize(NAN, NAN), 14);
    EXPECT_EQ(CaptionLayout::bottomMargin(NAN), 12);
}

} // namespace
} // namespace tocka
