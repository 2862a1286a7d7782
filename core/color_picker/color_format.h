#pragma once
// The seven text forms in which a picked colour is copied. Texts never depend on the locale
// (always "0.502", never "0,502"). Worked examples for opaque orange (1, 0.5, 0, 1) and the
// same at alpha 0.5:
//   hex      "#FF8000"                                   "#FF800080"
//   rgb      "255, 128, 0"                               (alpha never shown)
//   hsl      "30, 100%, 50%"                             (alpha never shown)
//   cssRGB   "rgb(255, 128, 0)"                          "rgba(255, 128, 0, 0.5)"
//   cssHSL   "hsl(30, 100%, 50%)"                        "hsla(30, 100%, 50%, 0.5)"
//   swiftUI  "Color(red: 1, green: 0.502, blue: 0)"      "Color(red: 1, green: 0.502, blue: 0, opacity: 0.5)"
//   nsColor  "NSColor(srgbRed: 1, green: 0.502, blue: 0, alpha: 1)"  ..., alpha: 0.5)"
// Channel texts are byte / 255 with three fraction digits, the alpha text alpha byte / 255
// with two, both trimmed of trailing zeros; "opaque" means alpha byte 255.
//
// JSON: the raw value, which is the case's name ("cssRGB"); any other string fails to decode.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/color_picker/picked_color.h"

namespace tocka {

struct ColorFormat {
    // In declaration order, the order the settings offer them.
    enum Case : std::uint8_t { hex, rgb, hsl, cssRGB, cssHSL, swiftUI, nsColor };

    Case format;

    constexpr ColorFormat(Case value) noexcept : format(value) {}
    // Compares and switches as its case.
    constexpr operator Case() const noexcept { return format; }

    static constexpr std::array<ColorFormat, 7> allCases() {
        return {hex, rgb, hsl, cssRGB, cssHSL, swiftUI, nsColor};
    }

    // The case name ("cssRGB").
    std::string_view rawValue() const;
    // The format whose raw value is exactly `raw`; none for any other text.
    static std::optional<ColorFormat> fromRawValue(std::string_view raw);

    // "HEX", "RGB", "HSL", "CSS rgb()", "CSS hsl()", "SwiftUI Color", "NSColor".
    std::string_view label() const;

    // The value with `fractionDigits` digits after the point (rounded as printf's "%.Nf" does),
    // then trailing zeros and a trailing point removed; "-0" becomes "0". 1.000 gives "1",
    // 0.500 gives "0.5".
    static std::string decimal(int fractionDigits, double value);

    // The colour's text in the format.
    static std::string string(ColorFormat format, const PickedColor& color);

    nlohmann::json toJson() const { return std::string(rawValue()); }
    // A JSON string naming a format; anything else fails and `error` (when given) says why.
    static std::optional<ColorFormat> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
