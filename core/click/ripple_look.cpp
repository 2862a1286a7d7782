/*
 * Holds the look of a click ripple as plain values and converts it to and from JSON, display names
 * and hex colour text; nothing here draws or keeps state between calls. A stored look comes in
 * through RippleSettings::fromJson, and matching finds the preset it equals by rebuilding the
 * presets with settings(preset). Colours stay texts inside the record: colorHex picks the one for
 * a button, while RGBA::fromHex turns such a text into components and RGBA::hex writes them back.
 * Panning::pan stands apart and shares nothing with the rest.
 */
#include "core/click/ripple_look.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace tocka {

std::string_view title(RippleStyle style) {
    switch (style) {
    case RippleStyle::ring: return "Ring";
    case RippleStyle::doubleRing: return "Double ring";
    case RippleStyle::glow: return "Glow";
    case RippleStyle::dot: return "Dot";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from a number; the
    // title is then empty.
    return {};
}

std::string_view title(RipplePreset preset) {
    switch (preset) {
    case RipplePreset::standard: return "Default";
    case RipplePreset::subtle: return "Subtle";
    case RipplePreset::recording: return "Recording";
    case RipplePreset::playful: return "Playful";
    }
    return {};
}

// Returns a reference into this record, so the record must outlive its use; a reference kept from
// a temporary would dangle.
const std::string& RippleSettings::colorHex(MouseButton button) const {
    switch (button) {
    case MouseButton::left: return leftColor;
    case MouseButton::right: return rightColor;
    case MouseButton::other: break;
    }
    return otherColor;
}

nlohmann::json RippleSettings::toJson() const {
    // Each entry is a pair that starts with a string, which is what makes nlohmann build an object
    // from this list rather than an array. The keys must stay the ones fromJson asks for, since it
    // refuses a record with a missing member.
    return nlohmann::json{
        {"style", style},
        {"size", size},
        {"lineWeight", lineWeight},
        {"opacity", opacity},
        {"speed", speed},
        {"releaseEcho", releaseEcho},
        {"leftColor", leftColor},
        {"rightColor", rightColor},
        {"otherColor", otherColor},
    };
}

// Stops at the first problem, in the order style, numbers, echo, colours, so `error` names a
// single member. On success `error` is left untouched. Members with other names are ignored.
std::optional<RippleSettings> RippleSettings::fromJson(const nlohmann::json& json, std::string* error) {
    auto fail = [&](std::string_view key, std::string_view problem) -> std::optional<RippleSettings> {
        if (error) *error = "member \"" + std::string(key) + "\" " + std::string(problem);
        return std::nullopt;
    };
    if (!json.is_object()) {
        if (error) *error = "not an object";
        return std::nullopt;
    }
    auto member = [&](std::string_view key) -> const nlohmann::json* {
        auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };

    RippleSettings out;
    const nlohmann::json* m = member("style");
    if (!m) return fail("style", "is missing");
    if (!m->is_string()) return fail("style", "is not a string");
    auto style = fromRaw<RippleStyle>(m->get_ref<const std::string&>());
    if (!style) return fail("style", "names no ripple style");
    out.style = *style;

    using NumberField = std::pair<std::string_view, double RippleSettings::*>;
    for (auto [key, field] : std::array<NumberField, 4>{{{"size", &RippleSettings::size},
                                                          {"lineWeight", &RippleSettings::lineWeight},
                                                          {"opacity", &RippleSettings::opacity},
                                                          {"speed", &RippleSettings::speed}}}) {
        m = member(key);
        if (!m) return fail(key, "is missing");
        // Integers pass as well as fractions, so 56 and 56.0 load as the same size. The range is
        // not checked.
        if (!m->is_number()) return fail(key, "is not a number");
        out.*field = m->get<double>();
    }

    m = member("releaseEcho");
    if (!m) return fail("releaseEcho", "is missing");
    if (!m->is_boolean()) return fail("releaseEcho", "is not a boolean");
    out.releaseEcho = m->get<bool>();

    using TextField = std::pair<std::string_view, std::string RippleSettings::*>;
    for (auto [key, field] : std::array<TextField, 3>{{{"leftColor", &RippleSettings::leftColor},
                                                       {"rightColor", &RippleSettings::rightColor},
                                                       {"otherColor", &RippleSettings::otherColor}}}) {
        m = member(key);
        if (!m) return fail(key, "is missing");
        if (!m->is_string()) return fail(key, "is not a string");
        out.*field = m->get<std::string>();
    }
    return out;
}

RippleSettings settings(RipplePreset preset) {
    RippleSettings s; // brand colours
    switch (preset) {
    case RipplePreset::standard:
        s.style = RippleStyle::ring, s.size = 56, s.lineWeight = 3, s.opacity = 0.85, s.speed = 0.45, s.releaseEcho = true;
        break;
    case RipplePreset::subtle:
        s.style = RippleStyle::ring, s.size = 36, s.lineWeight = 2, s.opacity = 0.5, s.speed = 0.35, s.releaseEcho = false;
        break;
    case RipplePreset::recording:
        s.style = RippleStyle::doubleRing, s.size = 72, s.lineWeight = 4, s.opacity = 1.0, s.speed = 0.6, s.releaseEcho = true;
        break;
    case RipplePreset::playful:
        s.style = RippleStyle::glow, s.size = 84, s.lineWeight = 5, s.opacity = 0.9, s.speed = 0.7, s.releaseEcho = true;
        break;
    }
    return s;
}

std::optional<RipplePreset> matching(const RippleSettings& current) {
    for (RipplePreset preset : kRipplePresetAllCases) {
        const RippleSettings look = settings(preset);
        // Compared field by field because == would include the colours, and a standard look with
        // one recoloured button would then count as custom. The numbers have to be exactly equal:
        // a size of 56.5 matches no preset.
        if (look.style == current.style && look.size == current.size && look.lineWeight == current.lineWeight &&
            look.opacity == current.opacity && look.speed == current.speed && look.releaseEcho == current.releaseEcho)
            return preset;
    }
    return std::nullopt;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An unsigned hexadecimal parse that, like a standard integer parse, takes one leading sign:
// "+" is ignored, "-" is accepted only for a zero value.
std::optional<std::uint64_t> parseHex(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Sixteen digits fill the 64 bits, so the shift below cannot push a digit out.
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(d);
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

int channel(double component) {
    // std::clamp lets NaN through, and converting NaN to int is undefined, so it is caught first.
    if (std::isnan(component)) return 0;
    // Rounds to the nearest step: 0.5 gives 127.5 and becomes 128.
    return static_cast<int>(std::round(std::clamp(component, 0.0, 1.0) * 255.0));
}

} // namespace

std::optional<RGBA> RGBA::fromHex(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);

    std::string digits(text);
    // The short form doubles each digit: "F80" becomes "FF8800".
    if (digits.size() == 3) digits = {text[0], text[0], text[1], text[1], text[2], text[2]};
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    auto value = parseHex(digits);
    if (!value) return std::nullopt;

    auto byte = [&](int shift) { return static_cast<double>((*value >> shift) & 0xFF) / 255.0; };
    // Six digits put red in the byte at shift 16: "FF5A1F" gives 255, 90 and 31, each divided by
    // 255, with alpha 1. With eight digits alpha takes the lowest byte, so the colours sit eight
    // bits higher.
    if (digits.size() == 6) return RGBA{byte(16), byte(8), byte(0), 1.0};
    return RGBA{byte(24), byte(16), byte(8), byte(0)};
}

std::string RGBA::hex() const {
    // Seven characters and the terminating zero fill this exactly; channel stays within 0...255,
    // so each component takes two digits.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", channel(r), channel(g), channel(b));
    return buffer;
}

double Panning::pan(double x, double minX, double maxX, double spread) {
    // The negated test also catches a NaN bound, and it keeps the next line from dividing by zero.
    if (!(minX < maxX)) return 0;
    // With x = 250 on 0...1000 and a spread of 0.8, the position maps to -0.5 and the pan is -0.4.
    // A pointer outside the span, or a spread above 1, can leave -1...1, hence the clamp.
    double p = ((x - minX) / (maxX - minX) * 2 - 1) * spread;
    return std::clamp(p, -1.0, 1.0);
}

} // namespace tocka
