/*
 * Checks how PickedColor limits its channels, rounds them to bytes, and converts to and from hex,
 * HSL and JSON. The constructor clamps to 0...1, but assigning a field or loading JSON does not,
 * so the conversions to text and bytes have to cope with values outside that range. Byte rounding
 * links the tests, because hex text and the opaque check both rest on it.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/color_picker/picked_color.h"

namespace tocka {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PickedColor, ConstructionClamps) {
    const PickedColor color(1.5, -0.2, std::nan(""), 1);
    EXPECT_EQ(color, PickedColor(1, 0, 0, 1));
    // Infinity becomes 0, not 1, although the finite value 2 is clamped to 1. The test for
    // non-finite values therefore has to come before the clamp.
    EXPECT_EQ(PickedColor(kInf, -kInf, 0.25, 2), PickedColor(0, 0, 0.25, 1));
}

TEST(PickedColor, Bytes) {
    // Rounding is to the nearest byte with halves going up: 0.0019 * 255 = 0.48 gives 0, 0.002 *
    // 255 = 0.51 gives 1, and 127.5 gives 128. Non-finite input gives 0.
    const struct {
        double channel;
        int byte;
    } cases[] = {
        {0.5, 128}, {0.498, 127}, {0.0019, 0}, {0.002, 1}, {1, 255}, {2, 255}, {-1, 0},
        {127.5 / 255, 128}, {std::nan(""), 0}, {kInf, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PickedColor::byte(c.channel), c.byte) << c.channel;
}

TEST(PickedColor, HexAndHsl) {
    // In the last row the bytes are 26, 230 and 204, so the hue is 120 + 60 * 178 / 204 = 172.35,
    // written 172. The unrounded channels would give 172.5, right on the edge of 173.
    const struct {
        PickedColor color;
        const char* hex;
        PickedColor::Hsl hsl;
    } cases[] = {
        {PickedColor(1, 0.5, 0, 1), "#FF8000", {30, 100, 50}},
        {PickedColor(1, 0.5, 0, 0.5), "#FF800080", {30, 100, 50}},
        {PickedColor(0.2, 0.4, 0.6, 1), "#336699", {210, 50, 40}},
        {PickedColor(0, 0, 0, 0), "#00000000", {0, 0, 0}},
        {PickedColor(1, 1, 1, 0.999), "#FFFFFF", {0, 0, 100}},
        {PickedColor(1, 1, 1, 254.0 / 255), "#FFFFFFFE", {0, 0, 100}},
        {PickedColor(0.5, 0.5, 0.5, 0.25), "#80808040", {0, 0, 50}},
        {PickedColor(1, 0, 2.0 / 255, 1), "#FF0002", {0, 100, 50}}, // 359.53° rounds to 360, written 0
        {PickedColor(1, 1, 0, 1), "#FFFF00", {60, 100, 50}},
        {PickedColor(0, 1, 0, 1), "#00FF00", {120, 100, 50}},
        {PickedColor(0, 0, 1, 1), "#0000FF", {240, 100, 50}},
        {PickedColor(1, 0, 1, 1), "#FF00FF", {300, 100, 50}},
        {PickedColor(0.1, 0.9, 0.8, 1), "#1AE6CC", {172, 80, 50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.hex(), c.hex);
        EXPECT_EQ(c.color.hsl(), c.hsl) << c.hex;
    }
    // A stored value outside 0...1 shows as its clamped text.
    PickedColor stored;
    // Assigning the field bypasses the constructor, so hex() must limit the value itself.
    stored.red = 2;
    EXPECT_EQ(stored.hex().substr(0, 3), "#FF");
}

TEST(PickedColor, FromHex) {
    // Accepted text is 3, 6 or 8 ASCII hex digits after at most one "#", with outer whitespace
    // ignored. Short digits are doubled, so the 8 in f80 becomes 0x88 = 136. The rows with "+" and
    // "0x" have an accepted length but are refused, which a general number parser might not do.
    const struct {
        const char* text;
        std::optional<PickedColor> color;
    } cases[] = {
        {"FF8000", PickedColor(1, 128.0 / 255, 0, 1)},
        {"#f80", PickedColor(1, 136.0 / 255, 0, 1)},
        {"  #ff800080 \n", PickedColor(1, 128.0 / 255, 0, 128.0 / 255)},
        {"#aBcDeF", PickedColor(0xAB / 255.0, 0xCD / 255.0, 0xEF / 255.0, 1)},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#12345", std::nullopt},
        {"gg0000", std::nullopt},
        {"+12345", std::nullopt},
        {"+FF", std::nullopt},
        {"#FFF8", std::nullopt},
        {"##FF8000", std::nullopt},
        {"#FF 800", std::nullopt},
        {"0xFF80", std::nullopt},
        {"\uFF11\uFF12\uFF13", std::nullopt},                    // full-width digits
        {"\u0661\u0662\u0663\u0664\u0665\u0666", std::nullopt}, // Arabic-Indic digits
        {"#FF8000FF00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PickedColor::fromHex(c.text), c.color) << c.text;
}

TEST(PickedColor, JsonKeepsValuesAndRefusesNonNumbers) {
    const PickedColor color(0.25, 0.5, 0.75, 0.125);
    EXPECT_EQ(PickedColor::fromJson(color.toJson()), color);
    // Loading keeps numbers outside 0...1 as stored and ignores members it does not know.
    const std::optional<PickedColor> outOfRange =
        PickedColor::fromJson(nlohmann::json::parse(R"({"red":2,"green":-1,"blue":0,"alpha":1,"other":"x"})"));
    ASSERT_TRUE(outOfRange);
    EXPECT_EQ(outOfRange->red, 2);
    EXPECT_EQ(outOfRange->green, -1);

    for (const char* bad : {R"({"red":1e999,"green":0,"blue":0,"alpha":1})", R"({"red":"1","green":0,"blue":0,"alpha":1})",
                            R"({"green":0,"blue":0,"alpha":1})", R"({"red":0,"green":0,"blue":0,"alpha":null})", "[0,0,0,1]"}) {
        // Exceptions are turned off because 1e999 does not fit a double. The parser then returns a
        // discarded value, which fromJson must refuse with an error text like the other rows.
        const nlohmann::json json = nlohmann::json::parse(bad, nullptr, false);
        std::string error;
        EXPECT_EQ(PickedColor::fromJson(json, &error), std::nullopt) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

} // namespace
} // namespace tocka
