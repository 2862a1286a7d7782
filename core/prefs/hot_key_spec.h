#pragma once
// One global key combination as stored: a Mac virtual key code, Carbon modifier bits
// (command 256, shift 512, option 2048, control 4096) and the text shown for it. The display
// text is kept as stored, never recomputed from the other two.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tocka {

struct HotKeySpec {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    std::string display;

    bool operator==(const HotKeySpec&) const = default;

    // The combination of a key press as the X server reports it: the key's X keycode and the
    // event's modifier state (ShiftMask, ControlMask, Mod1Mask = Alt, Mod4Mask = Super; lock bits
    // are ignored). The stored key code is the Mac key code of the key in the same place, the
    // modifiers are Carbon bits, and the display text is formed here and nowhere else:
    // Ctrl+Alt+K gives {40, 6144, "Ctrl+Alt+K"}, whatever order the modifiers went down in.
    // None when none of Ctrl, Alt and Super is held (Shift alone does not make a hot key) or
    // when keyName gives no name, so Escape never becomes a hot key, whatever is held.
    static std::optional<HotKeySpec> fromEvent(std::uint8_t xKeycode, std::uint16_t x11State);
    // The display name of the key with that X keycode ("K", "Space", "F5", "Left"). Empty for
    // Escape, for the modifier and lock keys themselves (Ctrl, Alt, Shift, Super, Caps Lock,
    // Num Lock, Fn, on either side) and for keys the key table does not know.
    static std::string keyName(std::uint8_t xKeycode);

    // {"keyCode": ..., "modifiers": ..., "display": ...}
    nlohmann::json toJson() const;
    // Strict: all three members; the two codes whole numbers within 32 bits unsigned (49 or
    // 49.0), the display a string.
    // On failure `error` (when given) says which member was wrong.
    static std::optional<HotKeySpec> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
