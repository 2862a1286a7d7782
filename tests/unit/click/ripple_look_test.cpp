/*
 * Checks the click ripple's settings and presets, the hex colour parser and formatter, and the
 * mapping from a desktop x position to a pan value. A preset expands to full settings through
 * settings(), and matching() goes the other way by comparing settings with the presets. The JSON
 * tests take such values out and back, where decoding gives either a complete value or nothing
 * plus an error text. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/click/ripple_look.h"

namespace tocka {
namespace {

TEST(RippleLook, DefaultSettingsAreTheStandardPresetWithBrandColours) {
    EXPECT_EQ(RippleSettings{}, settings(RipplePreset::standard));
    for (RipplePreset preset : kRipplePresetAllCases) {
        // The way back through matching() also shows that the presets differ in more than colour:
        // two that were otherwise alike would both come back as the same one.
        RippleSettings s = settings(preset);
        EXPECT_EQ(s.leftColor, "#FF5A1F");
        EXPECT_EQ(s.rightColor, "#2F5BFF");
        EXPECT_EQ(s.otherColor, "#19C39C");
        EXPECT_EQ(matching(s), preset) << toRaw(preset);
    }
}

TEST(RippleLook, PresetMatchingIgnoresColoursButNothingElse) {
    RippleSettings recoloured;
    recoloured.leftColor = "#000000";
    recoloured.rightColor = "#ff5a1f";
    // Text that is no colour at all still matches, so matching() must not parse or reject the
    // colours.
    recoloured.otherColor = "junk";
    EXPECT_EQ(matching(recoloured), RipplePreset::standard);

    RippleSettings bigger;
    // One changed number is enough to lose the preset. The result is then empty, not the nearest
    // preset.
    bigger.size = 56.5;
    EXPECT_EQ(matching(bigger), std::nullopt);

    RippleSettings echoingSubtle = settings(RipplePreset::subtle);
    // This relies on the subtle preset having its echo off; otherwise the assignment would change
    // nothing and the preset would still match.
    echoingSubtle.releaseEcho = true;
    EXPECT_EQ(matching(echoingSubtle), std::nullopt);

    RippleSettings dotted;
    dotted.style = RippleStyle::dot;
    EXPECT_EQ(matching(dotted), std::nullopt);
}

TEST(RippleLook, ColourPerButton) {
    RippleSettings s;
    s.otherColor = "#010203";
    EXPECT_EQ(s.colorHex(MouseButton::left), "#FF5A1F");
    EXPECT_EQ(s.colorHex(MouseButton::right), "#2F5BFF");
    EXPECT_EQ(s.colorHex(MouseButton::other), "#010203");
}

TEST(RippleLook, RawValuesAndTitles) {
    // The raw text is what JSON carries, and for two values it differs from the enumerator:
    // standard is "default" and doubleRing is "double". The enumerator's own name must not be
    // accepted when reading.
    EXPECT_EQ(fromRaw<RipplePreset>("default"), RipplePreset::standard);
    EXPECT_EQ(fromRaw<RipplePreset>("standard"), std::nullopt);
    EXPECT_EQ(toRaw(RipplePreset::standard), "default");
    EXPECT_EQ(toRaw(RippleStyle::doubleRing), "double");
    EXPECT_EQ(fromRaw<RippleStyle>("doubleRing"), std::nullopt);
    EXPECT_EQ(title(RippleStyle::doubleRing), "Double ring");
    EXPECT_EQ(title(RipplePreset::standard), "Default");
    EXPECT_EQ(nlohmann::json(RipplePreset::standard), "default");
}

TEST(RippleLook, SettingsRoundTripThroughJson) {
    RippleSettings s = settings(RipplePreset::recording);
    s.leftColor = "#123456";
    nlohmann::json j = s.toJson();
    // Nine members are one style, four numbers, the echo flag and three colours. A new setting has
    // to be added to this count.
    EXPECT_EQ(j.size(), 9u);
    EXPECT_EQ(j["style"], "double");
    // Going through dump() and parse() checks that the values survive as text, not just as an
    // in-memory JSON tree.
    EXPECT_EQ(RippleSettings::fromJson(nlohmann::json::parse(j.dump())), s);
}

TEST(RippleLook, StrictDecodingFails) {
    struct Case {
        const char* name;
        const char* key;
        nlohmann::json value; // null = remove the member
    };
    const Case cases[] = {
        {"unknown style", "style", "square"},
        {"style as case name", "style", "doubleRing"},
        {"missing otherColor", "otherColor", nullptr},
        {"missing style", "style", nullptr},
        {"size as text", "size", "56"},
        {"opacity as boolean", "opacity", true},
        {"echo as number", "releaseEcho", 1},
        {"colour as number", "leftColor", 0xFF5A1F},
    };
    for (const Case& c : cases) {
        // Each case starts from a complete, valid object, so the one altered member is the sole
        // cause of the failure.
        nlohmann::json j = RippleSettings{}.toJson();
        if (c.value.is_null()) j.erase(c.key);
        else j[c.key] = c.value;
        std::string error;
        EXPECT_EQ(RippleSettings::fromJson(j, &error), std::nullopt) << c.name;
        // The error has to contain the member's name, whether it is absent or of the wrong type.
        EXPECT_NE(error.find(c.key), std::string::npos) << c.name << ": " << error;
    }
    // The error argument may be left out, and a value that is not an object fails like a bad
    // member.
    EXPECT_EQ(RippleSettings::fromJson(nlohmann::json::array()), std::nullopt);
}

TEST(RippleLook, IntegerSizesDecodeAsNumbersAndUnknownMembersAreIgnored) {
    // The parser stores 84 and 5 as integers although the size can hold fractions such as 56.5, so
    // decoding has to accept both number kinds.
    auto j = nlohmann::json::parse(R"({"style":"glow","size":84,"lineWeight":5,"opacity":0.9,"speed":0.7,
        "releaseEcho":true,"leftColor":"#FF5A1F","rightColor":"#2F5BFF","otherColor":"#19C39C","extra":1})");
    EXPECT_EQ(RippleSettings::fromJson(j), settings(RipplePreset::playful));
}

// Surrounding whitespace and one leading # are dropped, then three digits are doubled: " #F0a\n"
// becomes FF00AA, whose blue is 170 / 255. Eight digits carry alpha in the last pair, so 80 gives
// 128 / 255; six digits mean alpha 1.
TEST(RGBA, ParsesHexText) {
    struct Case {
        const char* text;
        std::optional<RGBA> expected;
    };
    const Case cases[] = {
        {" #F0a\n", RGBA{1.0, 0.0, 170.0 / 255.0, 1.0}},
        {"FF5A1F80", RGBA{1.0, 90.0 / 255.0, 31.0 / 255.0, 128.0 / 255.0}},
        {"#2f5bff", RGBA{47.0 / 255.0, 91.0 / 255.0, 1.0, 1.0}},
        {"+00000", RGBA{0, 0, 0, 1}}, // a standard integer parse takes one sign
        {"#12345", std::nullopt},
        {"#GG0000", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#1234567", std::nullopt},
        {"-12345", std::nullopt},
        {"+ab", std::nullopt}, // doubled to "++aabb"
        {"#12 456", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RGBA::fromHex(c.text), c.expected) << '"' << c.text << '"';
}

TEST(RGBA, FormatsRoundedUpperCaseHexWithoutAlpha) {
    // 0.35 * 255 = 89.25 rounds to 89, which is 59 in hex, and 0.12 * 255 = 30.6 rounds to 31,
    // which is 1F. The alpha of 0.5 leaves no trace.
    EXPECT_EQ((RGBA{1.0, 0.35, 0.12, 0.5}.hex()), "#FF591F");
    EXPECT_EQ(RGBA::fromHex("#2F5BFF")->hex(), "#2F5BFF");
    EXPECT_EQ(RGBA::fromHex("#e0440c")->hex(), "#E0440C");
    EXPECT_EQ((RGBA{0.5, 0, 0, 1}.hex()), "#800000"); // 127.5: halves away from zero
    // Components outside 0...1 are clamped, and one that is not a number becomes 00 rather than
    // reaching an integer conversion.
    EXPECT_EQ((RGBA{-0.5, 2.0, std::nan(""), 1}.hex()), "#00FF00");
}

TEST(Panning, MapsTheDesktopSpanToTheSpread) {
    struct Case {
        double x, minX, maxX, expected;
    };
    // The left edge gives minus the spread, the middle 0 and the right edge plus the spread.
    // Points beyond the edges go on along the same line but stop at 1, not at the spread: x = 3000
    // would give about 2.2. An empty or reversed span gives 0 instead of a division by zero.
    const Case cases[] = {
        {0, 0, 1440, -0.7}, {720, 0, 1440, 0.0}, {1440, 0, 1440, 0.7}, {3000, 0, 1440, 1.0},
        {-5000, 0, 1440, -1.0}, {100, 500, 500, 0.0}, {100, 600, 500, 0.0}, {-1440, -1440, 1440, -0.7},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Panning::pan(c.x, c.minX, c.maxX, 0.7), c.expected, 1e-12) << c.x << " in " << c.minX << "..." << c.maxX;
}

} // namespace
} // namespace tocka
