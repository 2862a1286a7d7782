/*
 * Holds the conversions of a picked colour between channel values, bytes, hex text, HSL and JSON.
 * The hex and HSL forms both start from the rounded channel bytes, so colours with the same bytes
 * give the same results in both. JSON carries the unrounded channels instead, and its decoder
 * bypasses the clamping constructor, so the byte conversion does its own clamping.
 */
#include "core/color_picker/picked_color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/foundation/decode_failure.h"
#include "core/foundation/unicode_text.h"

namespace tocka {
namespace {

double clamped(double value) {
    // Has to come before the clamp: std::clamp would pass NaN through and turn positive infinity
    // into 1 instead of 0.
    if (!std::isfinite(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

PickedColor::PickedColor(double red, double green, double blue, double alpha)
    : red(clamped(red)), green(clamped(green)), blue(clamped(blue)), alpha(clamped(alpha)) {}

// Clamps again because the channels are public and fromJson may store values outside 0 to 1; a red
// of 1.5 gives 255.
int PickedColor::byte(double channel) { return int(std::round(clamped(channel) * 255.0)); }

std::string PickedColor::hex() const {
    char buffer[16];
    if (isOpaque())
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", redByte(), greenByte(), blueByte());
    else
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", redByte(), greenByte(), blueByte(), alphaByte());
    return buffer;
}

PickedColor::Hsl PickedColor::hsl() const {
    const double r = redByte() / 255.0, g = greenByte() / 255.0, b = blueByte() / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double l = (max + min) * 0.5;
    const double d = max - min;
    Hsl result;
    result.lightness = int(std::round(l * 100));
    // Greys leave here with hue and saturation still 0. This also protects the divisions below: d
    // is zero for them, and for black and white so is the saturation's divisor.
    if (d == 0) return result;
    double h;
    // Each branch places the hue in the sixths around its strongest channel, red at 0, green at 2,
    // blue at 4. For #FF0080 the red branch gives about -0.5, so -30 degrees, which wraps to 330.
    if (max == r)
        h = std::fmod((g - b) / d, 6.0);
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
    if (h < 0) h += 360;
    result.hue = int(std::round(h));
    // #FF0001 has a hue of about 359.76, which rounds to 360 and is the same angle as 0.
    if (result.hue == 360) result.hue = 0;
    result.saturation = int(std::round(d / (1 - std::fabs(2 * l - 1)) * 100));
    return result;
}

std::optional<PickedColor> PickedColor::fromHex(std::string_view text) {
    std::string_view digits = UnicodeText::trimmed(text);
    if (digits.starts_with('#')) digits.remove_prefix(1);
    std::string expanded;
    // Short form doubles each digit, so "F80" becomes "FF8800" and then takes the six-digit route.
    if (digits.size() == 3)
        for (char c : digits) expanded.append(2, c);
    else
        expanded = digits;
    if (expanded.size() != 6 && expanded.size() != 8) return std::nullopt;
    // Alpha starts at 255, so text without an alpha pair gives an opaque colour.
    int bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < expanded.size(); i += 2) {
        const int high = hexDigit(expanded[i]), low = hexDigit(expanded[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i / 2] = high * 16 + low;
    }
    return PickedColor(bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0, bytes[3] / 255.0);
}

nlohmann::json PickedColor::toJson() const {
    return nlohmann::json{{"red", red}, {"green", green}, {"blue", blue}, {"alpha", alpha}};
}

std::optional<PickedColor> PickedColor::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "a colour is not a JSON object");
    // Filled through member pointers to keep stored values as they are; the four-argument
    // constructor would clamp them and the next save would change the record.
    PickedColor color;
    for (auto [key, target] : {std::pair<const char*, double*>{"red", &color.red},
                               {"green", &color.green},
                               {"blue", &color.blue},
                               {"alpha", &color.alpha}}) {
        const auto member = json.find(key);
        if (member == json.end() || !member->is_number())
            return decodeFailed(error, std::string("a colour's \"") + key + "\" is missing or not a number");
        const double value = member->get<double>();
        if (!std::isfinite(value)) return decodeFailed(error, std::string("a colour's \"") + key + "\" is not a finite number");
        *target = value;
    }
    return color;
}

} // namespace tocka
