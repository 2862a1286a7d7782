/*
 * Builds a hot key from an X11 key event and stores it as JSON. The event's keycode is translated
 * to a Mac key code and its state to Carbon modifier bits, and the readable text is made at the
 * same moment, so the record carries its own label. Keys that cannot serve as a shortcut end the
 * process with no value. Reading back checks types and number ranges, not whether the numbers name
 * a real key or match the text.
 */
#include "core/prefs/hot_key_spec.h"

#include <limits>
#include <string_view>

#include "core/foundation/json_numbers.h"
#include "core/keys/key_codes.h"

namespace tocka {

namespace {

constexpr std::uint16_t kMacEscape = 53;
// Keys that only change other keys or toggle a lock: Right Super, Super, Shift, Caps Lock, Alt,
// Ctrl, Right Shift, Right Alt, Right Ctrl, Fn and Num Lock (X treats it as a modifier).
constexpr std::uint16_t kMacModifierKeys[] = {54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 71};

} // namespace

// An empty name is the sign for "not usable": an untranslated keycode, Escape or a modifier key.
// fromEvent depends on this, so a new early return here also bars that key from hot keys.
std::string HotKeySpec::keyName(std::uint8_t xKeycode) {
    const std::optional<std::uint16_t> mac = KeyCodes::macFromXKeycode(xKeycode);
    if (!mac || *mac == kMacEscape) return {};
    for (std::uint16_t modifierKey : kMacModifierKeys)
        if (*mac == modifierKey) return {};
    return std::string(KeyCodes::keyName(*mac));
}

std::optional<HotKeySpec> HotKeySpec::fromEvent(std::uint8_t xKeycode, std::uint16_t x11State) {
    const KeyModifiers modifiers = KeyCodes::modifiersFromX11(x11State);
    // Shift alone is not enough, since Shift with a letter is ordinary typing; Ctrl, Alt or Super
    // must be held.
    if (!modifiers.ctrl && !modifiers.alt && !modifiers.super) return std::nullopt;
    const std::string name = keyName(xKeycode);
    if (name.empty()) return std::nullopt;
    // The optional can be dereferenced unchecked because keyName returned a name, which it does
    // only after the same translation gave a value.
    return HotKeySpec{*KeyCodes::macFromXKeycode(xKeycode), KeyCodes::carbonFromModifiers(modifiers),
                      KeyCodes::displayText(modifiers, name)};
}

nlohmann::json HotKeySpec::toJson() const {
    return nlohmann::json{{"keyCode", keyCode}, {"modifiers", modifiers}, {"display", display}};
}

std::optional<HotKeySpec> HotKeySpec::fromJson(const nlohmann::json& json, std::string* error) {
    // Stores the reason if the caller asked for one and returns the empty result, so the checks
    // below can fail in a single statement.
    auto fail = [&](std::string_view problem) -> std::optional<HotKeySpec> {
        if (error) *error = std::string(problem);
        return std::nullopt;
    };
    if (!json.is_object()) return fail("not an object");

    HotKeySpec out;
    // Pairs each JSON key with the member it fills, so both numbers pass the same checks. If both
    // are bad, the error names keyCode, the first in the list.
    for (auto [key, field] : {std::pair<std::string_view, std::uint32_t HotKeySpec::*>{"keyCode", &HotKeySpec::keyCode},
                              std::pair<std::string_view, std::uint32_t HotKeySpec::*>{"modifiers", &HotKeySpec::modifiers}}) {
        auto it = json.find(key);
        if (it == json.end()) return fail("member \"" + std::string(key) + "\" is missing");
        // Whole numbers within 0...2^32-1 (49 or 49.0; not 49.5, not a boolean).
        const std::optional<std::int64_t> value = JsonNumbers::wholeNumber(*it);
        // The range is tested on the 64-bit value, before narrowing; otherwise -1 would become
        // 4294967295 and 4294967296 would become 0.
        if (!value || *value < 0 || *value > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
            return fail("member \"" + std::string(key) + "\" is not an unsigned 32-bit integer");
        out.*field = static_cast<std::uint32_t>(*value);
    }
    auto it = json.find("display");
    if (it == json.end()) return fail("member \"display\" is missing");
    if (!it->is_string()) return fail("member \"display\" is not a string");
    out.display = it->get<std::string>();
    return out;
}

} // namespace tocka
