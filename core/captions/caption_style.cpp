/*
 * Maps each caption look to fixed drawing values and derives text size, margin and line length
 * from the frame. No function keeps state. The layout functions chain: maxCharsPerLine takes a
 * font size in the same units as the width, which is what fontSize returns.
 */
#include "core/captions/caption_style.h"

#include <cmath>

namespace tocka {

std::optional<CaptionStyle> CaptionStyles::fromRawValue(std::string_view raw) { return fromRaw<CaptionStyle>(raw); }

std::string_view CaptionStyles::rawValue(CaptionStyle style) { return toRaw(style); }

std::string_view CaptionStyles::title(CaptionStyle style) {
    switch (style) {
    case CaptionStyle::classic: return "Classic (white on dark box)";
    case CaptionStyle::bold: return "Bold (yellow, outlined)";
    case CaptionStyle::minimal: return "Minimal (white, shadow)";
    case CaptionStyle::brand: return "tocka (white on orange)";
    }
    return {};
}

std::string_view CaptionStyles::textColorHex(CaptionStyle style) {
    return style == CaptionStyle::bold ? "#FFE14D" : "#FFFFFF";
}

std::optional<std::string_view> CaptionStyles::boxColorHex(CaptionStyle style) {
    switch (style) {
    case CaptionStyle::classic: return "#000000";
    case CaptionStyle::brand: return "#FF5A1F";
    case CaptionStyle::bold:
    case CaptionStyle::minimal: return std::nullopt;
    }
    return std::nullopt;
}

// Looks without a box get 0.62 too, so boxColorHex alone tells whether there is a box.
double CaptionStyles::boxOpacity(CaptionStyle style) { return style == CaptionStyle::brand ? 0.92 : 0.62; }
bool CaptionStyles::hasOutline(CaptionStyle style) { return style == CaptionStyle::bold; }
bool CaptionStyles::hasShadow(CaptionStyle style) { return style == CaptionStyle::bold || style == CaptionStyle::minimal; }
bool CaptionStyles::isHeavy(CaptionStyle style) { return style == CaptionStyle::bold || style == CaptionStyle::brand; }

double CaptionLayout::fontSize(double width, double height) {
    // A 1080 by 1920 frame gives 64.8, a 1920 by 1080 one 48.6.
    const double size = width <= height ? 0.06 * width : 0.045 * height;
    if (!(size >= 14)) return 14; // also a size that is not a number
    return size > 120 ? 120 : size;
}

double CaptionLayout::bottomMargin(double height) {
    const double margin = 0.07 * height;
    // A margin that is not a number fails the comparison and becomes 12.
    return margin >= 12 ? margin : 12;
}

int CaptionLayout::maxCharsPerLine(double width, double fontSize) {
    if (!(fontSize > 0)) return 42;
    // Width 1080 at size 64.8 gives 928.8 / 35.64, so 26 characters. The bounds are tested before
    // the cast because converting an out-of-range double to int is undefined.
    const double n = std::trunc(width * 0.86 / (fontSize * 0.55));
    if (std::isnan(n)) return 42;
    if (n < 12) return 12;
    if (n > 48) return 48;
    return static_cast<int>(n);
}

} // namespace tocka
