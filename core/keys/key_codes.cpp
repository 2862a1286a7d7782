#include "core/keys/key_codes.h"

#include <array>

namespace tocka {
namespace {

// Mac virtual key code, evdev code (linux/input-event-codes.h) of the key in the same place,
// display name. Ascending Mac key code; each code appears once on either side.
constexpr KeyCodes::Entry kTable[] = {
    {0, 30, "A"},                 // kVK_ANSI_A, KEY_A
    {1, 31, "S"},                 // kVK_ANSI_S, KEY_S
    {2, 32, "D"},                 // kVK_ANSI_D, KEY_D
    {3, 33, "F"},                 // kVK_ANSI_F, KEY_F
    {4, 35, "H"},                 // kVK_ANSI_H, KEY_H
    {5, 34, "G"},                 // kVK_ANSI_G, KEY_G
    {6, 44, "Z"},                 // kVK_ANSI_Z, KEY_Z
    {7, 45, "X"},                 // kVK_ANSI_X, KEY_X
    {8, 46, "C"},                 // kVK_ANSI_C, KEY_C
    {9, 47, "V"},                 // kVK_ANSI_V, KEY_V
    {10, 86, "<"},                // kVK_ISO_Section, KEY_102ND
    {11, 48, "B"},                // kVK_ANSI_B, KEY_B
    {12, 16, "Q"},                // kVK_ANSI_Q, KEY_Q
    {13, 17, "W"},                // kVK_ANSI_W, KEY_W
    {14, 18, "E"},                // kVK_ANSI_E, KEY_E
    {15, 19, "R"},                // kVK_ANSI_R, KEY_R
    {16, 21, "Y"},                // kVK_ANSI_Y, KEY_Y
    {17, 20, "T"},                // kVK_ANSI_T, KEY_T
    {18, 2, "1"},                 // kVK_ANSI_1, KEY_1
    {19, 3, "2"},                 // kVK_ANSI_2, KEY_2
    {20, 4, "3"},                 // kVK_ANSI_3, KEY_3
    {21, 5, "4"},                 // kVK_ANSI_4, KEY_4
    {22, 7, "6"},                 // kVK_ANSI_6, KEY_6
    {23, 6, "5"},                 // kVK_ANSI_5, KEY_5
    {24, 13, "="},                // kVK_ANSI_Equal, KEY_EQUAL
    {25, 10, "9"},                // kVK_ANSI_9, KEY_9
    {26, 8, "7"},                 // kVK_ANSI_7, KEY_7
    {27, 12, "-"},                // kVK_ANSI_Minus, KEY_MINUS
    {28, 9, "8"},                 // kVK_ANSI_8, KEY_8
    {29, 11, "0"},                // kVK_ANSI_0, KEY_0
    {30, 27, "]"},                // kVK_ANSI_RightBracket, KEY_RIGHTBRACE
    {31, 24, "O"},                // kVK_ANSI_O, KEY_O
    {32, 22, "U"},                // kVK_ANSI_U, KEY_U
    {33, 26, "["},                // kVK_ANSI_LeftBracket, KEY_LEFTBRACE
    {34, 23, "I"},                // kVK_ANSI_I, KEY_I
    {35, 25, "P"},                // kVK_ANSI_P, KEY_P
    {36, 28, "Return"},           // kVK_Return, KEY_ENTER
    {37, 38, "L"},                // kVK_ANSI_L, KEY_L
    {38, 36, "J"},                // kVK_ANSI_J, KEY_J
    {39, 40, "'"},                // kVK_ANSI_Quote, KEY_APOSTROPHE
    {40, 37, "K"},                // kVK_ANSI_K, KEY_K
    {41, 39, ";"},                // kVK_ANSI_Semicolon, KEY_SEMICOLON
    {42, 43, "\\"},               // kVK_ANSI_Backslash, KEY_BACKSLASH
    {43, 51, ","},                // kVK_ANSI_Comma, KEY_COMMA
    {44, 53, "/"},                // kVK_ANSI_Slash, KEY_SLASH
    {45, 49, "N"},                // kVK_ANSI_N, KEY_N
    {46, 50, "M"},                // kVK_ANSI_M, KEY_M
    {47, 52, "."},                // kVK_ANSI_Period, KEY_DOT
    {48, 15, "Tab"},              // kVK_Tab, KEY_TAB
    {49, 57, "Space"},            // kVK_Space, KEY_SPACE
    {50, 41, "`"},                // kVK_ANSI_Grave, KEY_GRAVE
    {51, 14, "Backspace"},        // kVK_Delete, KEY_BACKSPACE
    {53, 1, "Esc"},               // kVK_Escape, KEY_ESC
    {54, 126, "Right Super"},     // kVK_RightCommand, KEY_RIGHTMETA
    {55, 125, "Super"},           // kVK_Command, KEY_LEFTMETA
    {56, 42, "Shift"},            // kVK_Shift, KEY_LEFTSHIFT
    {57, 58, "Caps Lock"},        // kVK_CapsLock, KEY_CAPSLOCK
    {58, 56, "Alt"},              // kVK_Option, KEY_LEFTALT
    {59, 29, "Ctrl"},             // kVK_Control, KEY_LEFTCTRL
    {60, 54, "Right Shift"},      // kVK_RightShift, KEY_RIGHTSHIFT
    {61, 100, "Right Alt"},       // kVK_RightOption, KEY_RIGHTALT
    {62, 97, "Right Ctrl"},       // kVK_RightControl, KEY_RIGHTCTRL
    {63, 464, "Fn"},              // kVK_Function, KEY_FN
    {64, 187, "F17"},             // kVK_F17, KEY_F17
    {65, 83, "KP ."},             // kVK_ANSI_KeypadDecimal, KEY_KPDOT
    {67, 55, "KP *"},             // kVK_ANSI_KeypadMultiply, KEY_KPASTERISK
    {69, 78, "KP +"},             // kVK_ANSI_KeypadPlus, KEY_KPPLUS
    {71, 69, "Num Lock"},         // kVK_ANSI_KeypadClear, KEY_NUMLOCK
    {72, 115, "Volume Up"},       // kVK_VolumeUp, KEY_VOLUMEUP
    {73, 114, "Volume Down"},     // kVK_VolumeDown, KEY_VOLUMEDOWN
    {74, 113, "Mute"},            // kVK_Mute, KEY_MUTE
    {75, 98, "KP /"},             // kVK_ANSI_KeypadDivide, KEY_KPSLASH
    {76, 96, "KP Enter"},         // kVK_ANSI_KeypadEnter, KEY_KPENTER
    {78, 74, "KP -"},             // kVK_ANSI_KeypadMinus, KEY_KPMINUS
    {79, 188, "F18"},             // kVK_F18, KEY_F18
    {80, 189, "F19"},             // kVK_F19, KEY_F19
    {81, 117, "KP ="},            // kVK_ANSI_KeypadEquals, KEY_KPEQUAL
    {82, 82, "KP 0"},             // kVK_ANSI_Keypad0, KEY_KP0
    {83, 79, "KP 1"},             // kVK_ANSI_Keypad1, KEY_KP1
    {84, 80, "KP 2"},             // kVK_ANSI_Keypad2, KEY_KP2
    {85, 81, "KP 3"},             // kVK_ANSI_Keypad3, KEY_KP3
    {86, 75, "KP 4"},             // kVK_ANSI_Keypad4, KEY_KP4
    {87, 76, "KP 5"},             // kVK_ANSI_Keypad5, KEY_KP5
    {88, 77, "KP 6"},             // kVK_ANSI_Keypad6, KEY_KP6
    {89, 71, "KP 7"},             // kVK_ANSI_Keypad7, KEY_KP7
    {90, 190, "F20"},             // kVK_F20, KEY_F20
    {91, 72, "KP 8"},             // kVK_ANSI_Keypad8, KEY_KP8
    {92, 73, "KP 9"},             // kVK_ANSI_Keypad9, KEY_KP9
    {93, 124, "Yen"},             // kVK_JIS_Yen, KEY_YEN
    {94, 89, "Ro"},               // kVK_JIS_Underscore, KEY_RO
    {95, 121, "KP ,"},            // kVK_JIS_KeypadComma, KEY_KPCOMMA
    {96, 63, "F5"},               // kVK_F5, KEY_F5
    {97, 64, "F6"},               // kVK_F6, KEY_F6
    {98, 65, "F7"},               // kVK_F7, KEY_F7
    {99, 61, "F3"},               // kVK_F3, KEY_F3
    {100, 66, "F8"},              // kVK_F8, KEY_F8
    {101, 67, "F9"},              // kVK_F9, KEY_F9
    {102, 123, "Eisu"},           // kVK_JIS_Eisu, KEY_HANJA
    {103, 87, "F11"},             // kVK_F11, KEY_F11
    {104, 122, "Kana"},           // kVK_JIS_Kana, KEY_HANGEUL
    {105, 183, "F13"},            // kVK_F13, KEY_F13
    {106, 186, "F16"},            // kVK_F16, KEY_F16
    {107, 184, "F14"},            // kVK_F14, KEY_F14
    {109, 68, "F10"},             // kVK_F10, KEY_F10
    {110, 127, "Menu"},           // kVK_ContextualMenu, KEY_COMPOSE
    {111, 88, "F12"},             // kVK_F12, KEY_F12
    {113, 185, "F15"},            // kVK_F15, KEY_F15
    {114, 110, "Insert"},         // kVK_Help, KEY_INSERT
    {115, 102, "Home"},           // kVK_Home, KEY_HOME
    {116, 104, "PgUp"},           // kVK_PageUp, KEY_PAGEUP
    {117, 111, "Delete"},         // kVK_ForwardDelete, KEY_DELETE
    {118, 62, "F4"},              // kVK_F4, KEY_F4
    {119, 107, "End"},            // kVK_End, KEY_END
    {120, 60, "F2"},              // kVK_F2, KEY_F2
    {121, 109, "PgDn"},           // kVK_PageDown, KEY_PAGEDOWN
    {122, 59, "F1"},              // kVK_F1, KEY_F1
    {123, 105, "Left"},           // kVK_LeftArrow, KEY_LEFT
    {124, 106, "Right"},          // kVK_RightArrow, KEY_RIGHT
    {125, 108, "Down"},           // kVK_DownArrow, KEY_DOWN
    {126, 103, "Up"},             // kVK_UpArrow, KEY_UP
};

constexpr std::size_t kMacLimit = 128;   // Mac key codes are 0...127
constexpr std::size_t kEvdevLimit = 512; // the table's evdev codes stay below this
constexpr std::uint16_t kNone = 0xFFFF;

constexpr std::array<std::uint16_t, kMacLimit> makeMacIndex() {
    std::array<std::uint16_t, kMacLimit> index{};
    index.fill(kNone);
    for (std::size_t i = 0; i < std::size(kTable); ++i) index[kTable[i].macKeyCode] = std::uint16_t(i);
    return index;
}
constexpr std::array<std::uint16_t, kEvdevLimit> makeEvdevIndex() {
    std::array<std::uint16_t, kEvdevLimit> index{};
    index.fill(kNone);
    for (std::size_t i = 0; i < std::size(kTable); ++i) index[kTable[i].evdevCode] = std::uint16_t(i);
    return index;
}
constexpr auto kByMac = makeMacIndex();
constexpr auto kByEvdev = makeEvdevIndex();

constexpr bool tableIsConsistent() {
    for (std::size_t i = 0; i < std::size(kTable); ++i) {
        if (kTable[i].macKeyCode >= kMacLimit || kTable[i].evdevCode >= kEvdevLimit) return false;
        if (kByMac[kTable[i].macKeyCode] != i || kByEvdev[kTable[i].evdevCode] != i) return false;
        if (i > 0 && kTable[i - 1].macKeyCode >= kTable[i].macKeyCode) return false;
    }
    return true;
}
static_assert(tableIsConsistent(), "key table: codes out of range, repeated or out of order");

const KeyCodes::Entry* byMac(std::uint16_t macKeyCode) {
    if (macKeyCode >= kMacLimit || kByMac[macKeyCode] == kNone) return nullptr;
    return &kTable[kByMac[macKeyCode]];
}

} // namespace

std::span<const KeyCodes::Entry> KeyCodes::table() { return kTable; }

std::optional<std::uint16_t> KeyCodes::evdevFromMac(std::uint16_t macKeyCode) {
    const Entry* entry = byMac(macKeyCode);
    if (!entry) return std::nullopt;
    return entry->evdevCode;
}

std::optional<std::uint16_t> KeyCodes::macFromEvdev(std::uint16_t evdevCode) {
    if (evdevCode >= kEvdevLimit || kByEvdev[evdevCode] == kNone) return std::nullopt;
    return kTable[kByEvdev[evdevCode]].macKeyCode;
}

std::optional<std::uint8_t> KeyCodes::xKeycodeFromMac(std::uint16_t macKeyCode) {
    auto evdev = evdevFromMac(macKeyCode);
    if (!evdev || *evdev + 8 > 255) return std::nullopt; // X keycodes end at 255
    return std::uint8_t(*evdev + 8);
}

std::optional<std::uint16_t> KeyCodes::macFromXKeycode(std::uint8_t xKeycode) {
    if (xKeycode < 8) return std::nullopt;
    return macFromEvdev(std::uint16_t(xKeycode - 8));
}

std::string_view KeyCodes::keyName(std::uint16_t macKeyCode) {
    const Entry* entry = byMac(macKeyCode);
    return entry ? entry->name : std::string_view{};
}

KeyModifiers KeyCodes::modifiersFromCarbon(std::uint32_t carbonModifiers) {
    KeyModifiers modifiers;
    modifiers.ctrl = (carbonModifiers & carbonControl) != 0;
    modifiers.alt = (carbonModifiers & carbonOption) != 0;
    modifiers.shift = (carbonModifiers & carbonShift) != 0;
    modifiers.super = (carbonModifiers & carbonCommand) != 0;
    return modifiers;
}

std::uint32_t KeyCodes::carbonFromModifiers(const KeyModifiers& modifiers) {
    return (modifiers.ctrl ? carbonControl : 0) | (modifiers.alt ? carbonOption : 0) |
           (modifiers.shift ? carbonShift : 0) | (modifiers.super ? carbonCommand : 0);
}

KeyModifiers KeyCodes::modifiersFromX11(std::uint16_t x11State) {
    KeyModifiers modifiers;
    modifiers.ctrl = (x11State & x11ControlMask) != 0;
    modifiers.alt = (x11State & x11AltMask) != 0;
    modifiers.shift = (x11State & x11ShiftMask) != 0;
    modifiers.super = (x11State & x11SuperMask) != 0;
    return modifiers;
}

std::uint16_t KeyCodes::x11FromModifiers(const KeyModifiers& modifiers) {
    return std::uint16_t((modifiers.ctrl ? x11ControlMask : 0) | (modifiers.alt ? x11AltMask : 0) |
                         (modifiers.shift ? x11ShiftMask : 0) | (modifiers.super ? x11SuperMask : 0));
}

std::string KeyCodes::displayText(const KeyModifiers& modifiers, std::string_view keyName) {
    if (keyName.empty()) return {};
    std::string text;
    if (modifiers.ctrl) text += "Ctrl+";
    if (modifiers.alt) text += "Alt+";
    if (modifiers.shift) text += "Shift+";
    if (modifiers.super) text += "Super+";
    text += keyName;
    return text;
}

std::string KeyCodes::displayTextForKey(const KeyModifiers& modifiers, std::uint16_t macKeyCode) {
    return displayText(modifiers, keyName(macKeyCode));
}

std::string KeyCodes::displayTextForEvdev(const KeyModifiers& modifiers, int evdevCode) {
    if (evdevCode >= 0 && evdevCode <= 0xFFFF) {
        if (const auto mac = macFromEvdev(static_cast<std::uint16_t>(evdevCode))) {
            std::string text = displayTextForKey(modifiers, *mac);
            if (!text.empty()) return text;
        }
    }
    return displayText(modifiers, "key " + std::to_string(evdevCode));
}

} // namespace tocka
