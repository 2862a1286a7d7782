#pragma once
// How a click ripple looks: its style, the settings record kept in the preferences, the four
// named presets, colours as hex text, the app's brand palette, and the stereo pan of a click
// sound from the pointer's horizontal position.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/click/rhythm_shortcuts.h" // MouseButton
#include "core/foundation/enum_strings.h"

namespace tocka {

// Shape of the ripple. `doubleRing` is stored as "double".
enum class RippleStyle { ring, doubleRing, glow, dot };

template <>
inline constexpr EnumStrings<RippleStyle, 4> kEnumStrings<RippleStyle>{{{
    {RippleStyle::ring, "ring"},
    {RippleStyle::doubleRing, "double"},
    {RippleStyle::glow, "glow"},
    {RippleStyle::dot, "dot"},
}}};
TOCKA_JSON_ENUM(RippleStyle)

// In the order the ripple pane lists them.
inline constexpr std::array<RippleStyle, 4> kRippleStyleAllCases{
    RippleStyle::ring, RippleStyle::doubleRing, RippleStyle::glow, RippleStyle::dot};

// "Ring", "Double ring", "Glow", "Dot".
std::string_view title(RippleStyle style);

// The app's palette as hex texts. The first three are the ripple's default colours for the
// left, right and other buttons.
namespace Brand {
inline constexpr std::string_view orange = "#FF5A1F";
inline constexpr std::string_view cobalt = "#2F5BFF";
inline constexpr std::string_view mint = "#19C39C";
inline constexpr std::string_view orangeDeep = "#E0440C";
inline constexpr std::string_view midnight = "#1B1A17";
inline constexpr std::string_view cream = "#FBF7F0";
} // namespace Brand

// The look of a ripple, stored under "ripple" in the preferences. The defaults are the look of
// the standard preset. Coded as an object whose keys are the field names; all nine required.
struct RippleSettings {
    RippleStyle style = RippleStyle::ring;
    double size = 56;        // points, diameter of the full ripple
    double lineWeight = 3;   // points, stroke width of the rings
    double opacity = 0.85;   // peak opacity, 0...1
    double speed = 0.45;     // seconds the animation takes
    bool releaseEcho = true; // a release draws the echo ring
    std::string leftColor{Brand::orange};
    std::string rightColor{Brand::cobalt};
    std::string otherColor{Brand::mint};

    // Colours compare as texts: "#ff5a1f" differs from "#FF5A1F".
    bool operator==(const RippleSettings&) const = default;

    // The colour text for a button: left, right, or every other button.
    const std::string& colorHex(MouseButton button) const;

    nlohmann::json toJson() const;
    // Strict: all nine members with the right JSON types, a known style. On failure `error`
    // (when given) says which member was wrong.
    static std::optional<RippleSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

// Named looks. `standard` is stored and parsed as "default".
enum class RipplePreset { standard, subtle, recording, playful };

template <>
inline constexpr EnumStrings<RipplePreset, 4> kEnumStrings<RipplePreset>{{{
    {RipplePreset::standard, "default"},
    {RipplePreset::subtle, "subtle"},
    {RipplePreset::recording, "recording"},
    {RipplePreset::playful, "playful"},
}}};
TOCKA_JSON_ENUM(RipplePreset)

inline constexpr std::array<RipplePreset, 4> kRipplePresetAllCases{
    RipplePreset::standard, RipplePreset::subtle, RipplePreset::recording, RipplePreset::playful};

// "Default", "Subtle", "Recording", "Playful".
std::string_view title(RipplePreset preset);

// The preset's look, with the three brand colours. Callers that apply a preset to the user's
// settings keep the user's colours.
RippleSettings settings(RipplePreset preset);

// The first preset (in kRipplePresetAllCases order) whose style, size, line weight, opacity,
// speed and echo equal the settings' exactly; colours are not compared. None = a custom look.
std::optional<RipplePreset> matching(const RippleSettings& settings);

// A colour in sRGB, each component 0...1.
struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    bool operator==(const RGBA&) const = default;

    // "#RRGGBB", "RRGGBB", "#RGB" or "RRGGBBAA" (either case, surrounding white space allowed);
    // none for anything else.
    static std::optional<RGBA> fromHex(std::string_view text);
    // "#" and six upper-case hex digits; alpha is not written. Components outside 0...1 are
    // clamped, a NaN component counts as 0.
    std::string hex() const;
};

namespace Panning {
// The pan of a sound from -1 (left) to 1 (right) for a pointer at `x` on a desktop spanning
// minX...maxX: the position mapped to -1...1, times `spread`, clamped. 0 for an empty span.
double pan(double x, double minX, double maxX, double spread);
} // namespace Panning

} // namespace tocka
