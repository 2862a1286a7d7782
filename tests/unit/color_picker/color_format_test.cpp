/*
 * Checks the text ColorFormat produces for a colour, the number formatting beside it, and the list
 * of formats with their stored names. Colour cases go through one helper, which passes a single
 * colour to ColorFormat::string for each listed format and compares whole strings, so spacing and
 * punctuation count. The expected texts show channels first rounded to bytes and then written out,
 * which is why 0.5 can come back as 0.502. The last test ties list order, raw values, labels and
 * JSON together by index.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/color_picker/color_format.h"

namespace tocka {
namespace {

using F = ColorFormat;

// EXPECT_EQ does not stop the loop, so one run reports each format that is wrong for a colour. The
// raw value in the message tells which one, since the pairs share this single source line.
void expectTexts(const PickedColor& color, const std::vector<std::pair<ColorFormat, const char*>>& texts) {
    for (const auto& [format, text] : texts) EXPECT_EQ(ColorFormat::string(format, color), text) << format.rawValue();
}

TEST(ColorFormat, WorkedExamples) {
    // 0.5 * 255 = 127.5 rounds up to byte 128, which is 80 in hex. Dividing back gives 128 / 255 =
    // 0.50196, written 0.502 with three digits, while two digits leave 0.50, shortened to 0.5 for
    // the opacity.
    expectTexts(PickedColor(1, 0.5, 0, 0.5), {
                                                 {F::hex, "#FF800080"},
                                                 {F::rgb, "255, 128, 0"},
                                                 {F::hsl, "30, 100%, 50%"},
                                                 {F::cssRGB, "rgba(255, 128, 0, 0.5)"},
                                                 {F::cssHSL, "hsla(30, 100%, 50%, 0.5)"},
                                                 {F::swiftUI, "Color(red: 1, green: 0.502, blue: 0, opacity: 0.5)"},
                                                 {F::nsColor, "NSColor(srgbRed: 1, green: 0.502, blue: 0, alpha: 0.5)"},
                                             });
    // An opaque colour loses its alpha part in hex, CSS and SwiftUI text, and the CSS function
    // changes from rgba to rgb and from hsla to hsl. NSColor text keeps its alpha argument even at
    // 1.
    expectTexts(PickedColor(1, 0.5, 0, 1), {
                                               {F::hex, "#FF8000"},
                                               {F::rgb, "255, 128, 0"},
                                               {F::hsl, "30, 100%, 50%"},
                                               {F::cssRGB, "rgb(255, 128, 0)"},
                                               {F::cssHSL, "hsl(30, 100%, 50%)"},
                                               {F::swiftUI, "Color(red: 1, green: 0.502, blue: 0)"},
                                               {F::nsColor, "NSColor(srgbRed: 1, green: 0.502, blue: 0, alpha: 1)"},
                                           });
    // These channels land exactly on bytes (0.2 * 255 = 51), so the decimals return unchanged. For
    // HSL the lightness is (0.6 + 0.2) / 2 = 40%, the saturation 0.4 / 0.8 = 50%, and the hue 60 *
    // (4 - 0.5) = 210.
    expectTexts(PickedColor(0.2, 0.4, 0.6, 1), {
                                                   {F::hex, "#336699"},
                                                   {F::rgb, "51, 102, 153"},
                                                   {F::hsl, "210, 50%, 40%"},
                                                   {F::cssRGB, "rgb(51, 102, 153)"},
                                                   {F::cssHSL, "hsl(210, 50%, 40%)"},
                                                   {F::swiftUI, "Color(red: 0.2, green: 0.4, blue: 0.6)"},
                                                   {F::nsColor, "NSColor(srgbRed: 0.2, green: 0.4, blue: 0.6, alpha: 1)"},
                                               });
}

// Opacity is judged after rounding to a byte: 0.999 * 255 = 254.745 becomes 255, but 254 stays
// below it. That is how a colour can keep its rgba form while 254 / 255 = 0.996 rounds to 1 at two
// digits.
TEST(ColorFormat, OpacityEdges) {
    // 0.999 is opaque in every form.
    expectTexts(PickedColor(1, 0.5, 0, 0.999), {{F::hex, "#FF8000"},
                                                {F::cssRGB, "rgb(255, 128, 0)"},
                                                {F::cssHSL, "hsl(30, 100%, 50%)"},
                                                {F::swiftUI, "Color(red: 1, green: 0.502, blue: 0)"},
                                                {F::nsColor, "NSColor(srgbRed: 1, green: 0.502, blue: 0, alpha: 1)"}});
    // 254/255 is not, though its alpha text reads 1.
    expectTexts(PickedColor(1, 1, 1, 254.0 / 255), {{F::hex, "#FFFFFFFE"}, {F::cssRGB, "rgba(255, 255, 255, 1)"}});
    // Zero alpha is still written out rather than treated as absent. Black has equal channels, so
    // hue and saturation are 0 instead of a division by zero.
    expectTexts(PickedColor(0, 0, 0, 0), {{F::hex, "#00000000"},
                                          {F::rgb, "0, 0, 0"},
                                          {F::hsl, "0, 0%, 0%"},
                                          {F::cssRGB, "rgba(0, 0, 0, 0)"},
                                          {F::cssHSL, "hsla(0, 0%, 0%, 0)"},
                                          {F::swiftUI, "Color(red: 0, green: 0, blue: 0, opacity: 0)"}});
    // 0.25 * 255 = 63.75 rounds to 64, hex 40, and 64 / 255 = 0.251 is written as 0.25.
    expectTexts(PickedColor(0.5, 0.5, 0.5, 0.25), {{F::hex, "#80808040"},
                                                   {F::hsl, "0, 0%, 50%"},
                                                   {F::cssRGB, "rgba(128, 128, 128, 0.25)"},
                                                   {F::swiftUI, "Color(red: 0.502, green: 0.502, blue: 0.502, opacity: 0.25)"}});
    // The hue is about 359.53, which rounds to 360 and must wrap to 0. The blue channel, 2 / 255 =
    // 0.0078, checks that small values keep three digits.
    expectTexts(PickedColor(1, 0, 2.0 / 255, 1), {{F::hsl, "0, 100%, 50%"}, {F::swiftUI, "Color(red: 1, green: 0, blue: 0.008)"}});
    // Red and green tie for the largest channel here, and either choice has to lead to hue 60.
    expectTexts(PickedColor(1, 1, 0, 1), {{F::cssHSL, "hsl(60, 100%, 50%)"}});
}

TEST(ColorFormat, Decimal) {
    // The digits value is an upper limit: trailing zeros after the point go, but the zero in 10
    // stays. Ties go to the even digit, so 2.5 gives 2, 3.5 gives 4 and 0.125 gives 0.12. A
    // negative value that rounds to zero loses its sign.
    const struct {
        int digits;
        double value;
        const char* text;
    } cases[] = {
        {3, 1.0, "1"},       {3, 0.5, "0.5"},    {3, 128.0 / 255, "0.502"}, {3, 0.0, "0"},
        {2, 128.0 / 255, "0.5"}, {2, 254.0 / 255, "1"}, {3, -0.0001, "0"},  {2, -0.5, "-0.5"},
        {0, 2.5, "2"},       {0, 3.5, "4"},      {3, 10.0, "10"},           {2, 0.125, "0.12"},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorFormat::decimal(c.digits, c.value), c.text) << c.value;
}

// Row order matters, because the rows are matched with allCases() by index.
TEST(ColorFormat, CasesLabelsAndRawValues) {
    const struct {
        ColorFormat format;
        const char* raw;
        const char* label;
    } cases[] = {
        {F::hex, "hex", "HEX"},           {F::rgb, "rgb", "RGB"},
        {F::hsl, "hsl", "HSL"},           {F::cssRGB, "cssRGB", "CSS rgb()"},
        {F::cssHSL, "cssHSL", "CSS hsl()"}, {F::swiftUI, "swiftUI", "SwiftUI Color"},
        {F::nsColor, "nsColor", "NSColor"},
    };
    // A fatal check, since the loop below indexes both lists with the same counter.
    ASSERT_EQ(ColorFormat::allCases().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ColorFormat format = ColorFormat::allCases()[i];
        EXPECT_EQ(format, cases[i].format);
        EXPECT_EQ(format.rawValue(), cases[i].raw);
        EXPECT_EQ(format.label(), cases[i].label);
        EXPECT_EQ(ColorFormat::fromJson(format.toJson()), format);
    }
    // Matching is exact, so a label or a different letter case is refused. A number or null must
    // also give nullopt rather than throw.
    for (const nlohmann::json& bad : {nlohmann::json("HEX"), nlohmann::json("cssrgb"), nlohmann::json(0), nlohmann::json()})
        EXPECT_EQ(ColorFormat::fromJson(bad), std::nullopt) << bad.dump();
}

} // namespace
} // namespace tocka
