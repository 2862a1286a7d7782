/*
 * Turns a picked colour into one of seven text forms and maps each form to its stored name and its
 * label. Numbers in the code-like forms all pass through decimal, which keeps them short and free
 * of the locale. Stored names are read back by comparing against rawValue for each entry of
 * allCases, so a new form has to be added there and in every switch.
 */
#include "core/color_picker/color_format.h"

#include <algorithm>
#include <charconv>

namespace tocka {
namespace {

// Byte 128 gives 128 / 255 = 0.50196, which is written as "0.502".
std::string channelText(int byte) { return ColorFormat::decimal(3, byte / 255.0); }

} // namespace

std::string_view ColorFormat::rawValue() const {
    switch (format) {
    case hex: return "hex";
    case rgb: return "rgb";
    case hsl: return "hsl";
    case cssRGB: return "cssRGB";
    case cssHSL: return "cssHSL";
    case swiftUI: return "swiftUI";
    case nsColor: return "nsColor";
    }
    // Reached only when the stored value is none of the seven cases.
    return {};
}

std::optional<ColorFormat> ColorFormat::fromRawValue(std::string_view raw) {
    for (ColorFormat format : allCases())
        if (format.rawValue() == raw) return format;
    return std::nullopt;
}

std::string_view ColorFormat::label() const {
    switch (format) {
    case hex: return "HEX";
    case rgb: return "RGB";
    case hsl: return "HSL";
    case cssRGB: return "CSS rgb()";
    case cssHSL: return "CSS hsl()";
    case swiftUI: return "SwiftUI Color";
    case nsColor: return "NSColor";
    }
    return {};
}

std::string ColorFormat::decimal(int fractionDigits, double value) {
    // to_chars rounds the exact binary value as printf does and never looks at the locale.
    char buffer[400];
    // A negative digit count is raised to 0, because to_chars treats a negative precision as 6.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::max(fractionDigits, 0));
    // If the number does not fit the buffer, the result is an empty text.
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string();
    // Only texts with a point are trimmed; otherwise "100" would shrink to "1".
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0')) text.pop_back();
        if (text.ends_with('.')) text.pop_back();
    }
    // For example, -0.001 with two digits becomes "-0.00", is trimmed to "-0" and ends as "0".
    if (text == "-0") text = "0";
    return text;
}

std::string ColorFormat::string(ColorFormat format, const PickedColor& color) {
    const std::string r = std::to_string(color.redByte());
    const std::string g = std::to_string(color.greenByte());
    const std::string b = std::to_string(color.blueByte());
    const bool opaque = color.isOpaque();
    // Alpha byte 128 gives 0.50196, rounded to "0.50" and trimmed to "0.5".
    const std::string alpha = decimal(2, color.alphaByte() / 255.0);
    // A lambda, so the HSL conversion runs only for the two forms that use it.
    const auto hslText = [&] {
        const PickedColor::Hsl hsl = color.hsl();
        return std::to_string(hsl.hue) + ", " + std::to_string(hsl.saturation) + "%, " +
               std::to_string(hsl.lightness) + "%";
    };
    // "red: 1, green: 0.502, blue: 0" without its first word, shared by the two code forms.
    const std::string channels = channelText(color.redByte()) + ", green: " + channelText(color.greenByte()) +
                                 ", blue: " + channelText(color.blueByte());
    switch (format) {
    case hex: return color.hex();
    case rgb: return r + ", " + g + ", " + b;
    case hsl: return hslText();
    case cssRGB:
        return opaque ? "rgb(" + r + ", " + g + ", " + b + ")" : "rgba(" + r + ", " + g + ", " + b + ", " + alpha + ")";
    case cssHSL: return opaque ? "hsl(" + hslText() + ")" : "hsla(" + hslText() + ", " + alpha + ")";
    case swiftUI: return "Color(red: " + channels + (opaque ? ")" : ", opacity: " + alpha + ")");
    case nsColor: return "NSColor(srgbRed: " + channels + ", alpha: " + (opaque ? std::string("1") : alpha) + ")";
    }
    return {};
}

std::optional<ColorFormat> ColorFormat::fromJson(const nlohmann::json& json, std::string* error) {
    std::optional<ColorFormat> format;
    // A value that is not a string leaves `format` empty and so shares the error for unknown
    // names.
    if (json.is_string()) format = fromRawValue(json.get_ref<const std::string&>());
    if (!format && error) *error = "the colour format is not one of the seven names";
    return format;
}

} // namespace tocka
