#pragma once
// The four looks of burned-in captions and where a caption sits on a frame. A style carries
// every colour and drawing choice that differs between the looks; the layout sizes the text
// from the frame and places the block at its bottom centre. Plain values, any thread.

#include <array>
#include <optional>
#include <string_view>

#include "core/foundation/enum_strings.h"

namespace tocka {

enum class CaptionStyle { classic, bold, minimal, brand };

template <>
inline constexpr EnumStrings<CaptionStyle, 4> kEnumStrings<CaptionStyle>{{{
    {CaptionStyle::classic, "classic"},
    {CaptionStyle::bold, "bold"},
    {CaptionStyle::minimal, "minimal"},
    {CaptionStyle::brand, "brand"},
}}};
TOCKA_JSON_ENUM(CaptionStyle)

namespace CaptionStyles {
// The picker's order.
inline constexpr std::array<CaptionStyle, 4> allCases = {CaptionStyle::classic, CaptionStyle::bold,
                                                         CaptionStyle::minimal, CaptionStyle::brand};
// Exactly "classic", "bold", "minimal" or "brand" (case-sensitive).
std::optional<CaptionStyle> fromRawValue(std::string_view raw);
std::string_view rawValue(CaptionStyle style);

std::string_view title(CaptionStyle style);       // "Classic (white on dark box)" ...
std::string_view textColorHex(CaptionStyle style); // "#FFFFFF", "#FFE14D" for bold
std::optional<std::string_view> boxColorHex(CaptionStyle style); // none: no box
double boxOpacity(CaptionStyle style);             // 0.92 for brand, 0.62 otherwise
bool hasOutline(CaptionStyle style);
bool hasShadow(CaptionStyle style);
bool isHeavy(CaptionStyle style);
} // namespace CaptionStyles

namespace CaptionLayout {
// Frame sizes in pixels; results in the same units.
// 6 % of the width for portrait and square frames, 4.5 % of the height for landscape ones,
// held between 14 and 120.
double fontSize(double width, double height);
// 7 % of the height, at least 12.
double bottomMargin(double height);
// The characters that fit 86 % of the width at 0.55 of the font size each, held between 12 and
// 48; 42 when the font size is not above 0 (or the quotient is not a number).
int maxCharsPerLine(double width, double fontSize);
} // namespace CaptionLayout

} // namespace tocka
