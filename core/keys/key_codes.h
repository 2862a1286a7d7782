#pragma once
// Keys and modifiers between the stored hot-key format and the Linux keyboard.
//
// Stored hot keys keep Mac virtual key codes (kVK_ANSI_A = 0, kVK_Return = 36, ...) and Carbon
// modifier bits. One positional table maps each Mac key code to the Linux evdev code of the key
// in the same place on the keyboard (KEY_A = 30, KEY_ENTER = 28, ...); an X keycode is the evdev
// code plus 8. Display texts use Linux names, modifiers first in the order Ctrl, Alt, Shift,
// Super: "Ctrl+Alt+Space".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tocka {

// The Linux modifier set of a hot key.
struct KeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    bool operator==(const KeyModifiers&) const = default;
    bool empty() const { return !ctrl && !alt && !shift && !super; }
};

struct KeyCodes {
    // Carbon modifier bits of the stored format.
    static constexpr std::uint32_t carbonCommand = 256;  // Super
    static constexpr std::uint32_t carbonShift = 512;    // Shift
    static constexpr std::uint32_t carbonOption = 2048;  // Alt
    static constexpr std::uint32_t carbonControl = 4096; // Ctrl

    // X11 modifier masks.
    static constexpr std::uint16_t x11ShiftMask = 1;   // ShiftMask
    static constexpr std::uint16_t x11ControlMask = 4; // ControlMask
    static constexpr std::uint16_t x11AltMask = 8;     // Mod1Mask
    static constexpr std::uint16_t x11SuperMask = 64;  // Mod4Mask

    // One key of the table.
    struct Entry {
        std::uint16_t macKeyCode;
        std::uint16_t evdevCode;
        std::string_view name; // Linux display name: "A", "Space", "PgUp", "KP 1", "F5", "-"
    };

    // Every key the table knows, in ascending Mac key code.
    static std::span<const Entry> table();

    // The key in the same place; none for keys the other side does not have.
    static std::optional<std::uint16_t> evdevFromMac(std::uint16_t macKeyCode);
    static std::optional<std::uint16_t> macFromEvdev(std::uint16_t evdevCode);
    // X keycodes (evdev + 8, 8...255).
    static std::optional<std::uint8_t> xKeycodeFromMac(std::uint16_t macKeyCode);
    static std::optional<std::uint16_t> macFromXKeycode(std::uint8_t xKeycode);

    // The key's display name; empty for a key code the table does not know.
    static std::string_view keyName(std::uint16_t macKeyCode);

    // Carbon bits to and from the Linux set; bits other than the four are ignored.
    static KeyModifiers modifiersFromCarbon(std::uint32_t carbonModifiers);
    static std::uint32_t carbonFromModifiers(const KeyModifiers& modifiers);
    // X11 state masks to and from the Linux set; other bits (Lock, Mod2 = NumLock, buttons) are ignored.
    static KeyModifiers modifiersFromX11(std::uint16_t x11State);
    static std::uint16_t x11FromModifiers(const KeyModifiers& modifiers);

    // "Ctrl+Alt+Shift+Super+" in that order for the modifiers held, then the key's name:
    // "Ctrl+Alt+Space", "Shift+Super+F5". Empty when the name is empty.
    static std::string displayText(const KeyModifiers& modifiers, std::string_view keyName);
    // The same with the table's name of a Mac key code; empty for an unknown key.
    static std::string displayTextForKey(const KeyModifiers& modifiers, std::uint16_t macKeyCode);
    // The same for an evdev code; a key the table does not know is named "key <code>".
    static std::string displayTextForEvdev(const KeyModifiers& modifiers, int evdevCode);
};

} // namespace tocka
