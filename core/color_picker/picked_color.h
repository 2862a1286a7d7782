#pragma once
// One picked colour in sRGB: four channels, 0 to 1. The text forms work on channel bytes
// (channel × 255, rounded, halves away from zero), so two colours that differ below a byte's
// resolution are different values with the same hex text; the colour history and palettes find
// repeats by that text, never by equality.
//
// JSON: {"red": r, "green": g, "blue": b, "alpha": a}, all four numbers required and kept as
// stored (an out-of-range value only shows as its clamped text). A channel that is not a finite
// number (a hand-edited 1e999) makes the record unreadable, so every readable colour can be
// written again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tocka {

struct PickedColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    PickedColor() = default;
    // Clamps each value on its own to 0...1; a value that is not finite (NaN, ±infinity) becomes 0.
    PickedColor(double red, double green, double blue, double alpha);

    // Exact equality of all four channels.
    bool operator==(const PickedColor&) const = default;

    // A channel as a byte: not finite counts as 0, clamped to 0...1, × 255 rounded halves away
    // from zero (0.5 gives 128, 0.498 gives 127).
    static int byte(double channel);
    int redByte() const { return byte(red); }
    int greenByte() const { return byte(green); }
    int blueByte() const { return byte(blue); }
    int alphaByte() const { return byte(alpha); }
    // Alpha byte 255 (alpha 0.999 is opaque, 254/255 is not).
    bool isOpaque() const { return alphaByte() == 255; }

    // "#RRGGBB" with upper-case digits, followed by the alpha byte ("#RRGGBBAA") when not opaque.
    std::string hex() const;

    struct Hsl {
        int hue = 0;        // degrees, 0...359
        int saturation = 0; // percent
        int lightness = 0;  // percent
        bool operator==(const Hsl&) const = default;
    };
    // From the rounded bytes; a grey has hue and saturation 0; a hue rounding to 360 is 0.
    Hsl hsl() const;

    // Reads "#RGB", "#RRGGBB" or "#RRGGBBAA" (the "#" optional, either case, whitespace and line
    // breaks around ignored). None for anything else: four or five digits, a second "#", a sign,
    // digits other than ASCII.
    static std::optional<PickedColor> fromHex(std::string_view text);

    nlohmann::json toJson() const;
    // Strict: the four members as finite numbers; other members ignored. `error` says what failed.
    static std::optional<PickedColor> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
