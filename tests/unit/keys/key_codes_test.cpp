/*
 * Checks the translation of key codes between the Mac, Linux evdev and X11 numberings, the key
 * names, and the shortcut texts built from them. A sample of keys is compared with literal values,
 * then the whole table is walked to show that the lookups undo each other. Modifier sets are
 * converted to Carbon and X11 bit masks and back in the same way. Codes without a table entry must
 * give an empty optional or an empty text.
 */
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <set>
#include <string>

#include "core/keys/key_codes.h"

namespace tocka {
namespace {

TEST(KeyCodes, RepresentativeKeysBothWays) {
    struct Case {
        std::uint16_t mac;
        std::uint16_t evdev;
        const char* name;
    };
    const Case cases[] = {
        {0, KEY_A, "A"},           {1, KEY_S, "S"},          {9, KEY_V, "V"},
        {18, KEY_1, "1"},          {29, KEY_0, "0"},         {27, KEY_MINUS, "-"},
        {24, KEY_EQUAL, "="},      {50, KEY_GRAVE, "`"},     {42, KEY_BACKSLASH, "\\"},
        {36, KEY_ENTER, "Return"}, {48, KEY_TAB, "Tab"},     {49, KEY_SPACE, "Space"},
        {51, KEY_BACKSPACE, "Backspace"}, {53, KEY_ESC, "Esc"}, {117, KEY_DELETE, "Delete"},
        {122, KEY_F1, "F1"},       {96, KEY_F5, "F5"},       {111, KEY_F12, "F12"},
        {105, KEY_F13, "F13"},     {90, KEY_F20, "F20"},
        {123, KEY_LEFT, "Left"},   {124, KEY_RIGHT, "Right"}, {125, KEY_DOWN, "Down"}, {126, KEY_UP, "Up"},
        {115, KEY_HOME, "Home"},   {119, KEY_END, "End"},    {116, KEY_PAGEUP, "PgUp"},
        {121, KEY_PAGEDOWN, "PgDn"},
        {83, KEY_KP1, "KP 1"},     {92, KEY_KP9, "KP 9"},    {76, KEY_KPENTER, "KP Enter"},
        {65, KEY_KPDOT, "KP ."},   {71, KEY_NUMLOCK, "Num Lock"},
        {10, KEY_102ND, "<"},      {93, KEY_YEN, "Yen"},     {94, KEY_RO, "Ro"},
        {55, KEY_LEFTMETA, "Super"}, {59, KEY_LEFTCTRL, "Ctrl"}, {61, KEY_RIGHTALT, "Right Alt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyCodes::evdevFromMac(c.mac), c.evdev);
        EXPECT_EQ(KeyCodes::macFromEvdev(c.evdev), c.mac);
        // X keycodes are evdev codes moved up by 8, because the X protocol reserves the values 0
        // to 7.
        EXPECT_EQ(KeyCodes::xKeycodeFromMac(c.mac), c.evdev + 8);
        EXPECT_EQ(KeyCodes::macFromXKeycode(std::uint8_t(c.evdev + 8)), c.mac);
        EXPECT_EQ(KeyCodes::keyName(c.mac), c.name);
    }
    // KEY_A is 30 in the evdev numbering, and 30 + 8 = 38. The literal ties the offset to a value
    // that does not come from the header.
    EXPECT_EQ(KeyCodes::xKeycodeFromMac(0), 38); // the X server's "a"
}

TEST(KeyCodes, EveryEntryRoundTripsAndIsNamed) {
    std::set<std::string_view> names;
    for (const auto& entry : KeyCodes::table()) {
        SCOPED_TRACE(entry.name);
        // Going out and back from both sides shows that codes are unique: if two rows shared an
        // evdev code, the reverse lookup could return just one of their Mac codes, and the other
        // row would fail.
        EXPECT_EQ(KeyCodes::macFromEvdev(*KeyCodes::evdevFromMac(entry.macKeyCode)), entry.macKeyCode);
        EXPECT_EQ(KeyCodes::evdevFromMac(*KeyCodes::macFromEvdev(entry.evdevCode)), entry.evdevCode);
        // An X keycode has to fit in one byte, so the optional is empty for evdev codes above 247,
        // as 247 + 8 = 255 is the last that fits.
        if (auto x = KeyCodes::xKeycodeFromMac(entry.macKeyCode)) {
            EXPECT_EQ(KeyCodes::macFromXKeycode(*x), entry.macKeyCode);
        } else {
            EXPECT_GT(entry.evdevCode + 8, 255); // only keys beyond the X keycode range lack one
        }
        EXPECT_FALSE(entry.name.empty());
        names.insert(entry.name);
    }
    // The set drops duplicates, so equal sizes mean that no two keys share a name.
    EXPECT_EQ(names.size(), KeyCodes::table().size());
    EXPECT_GE(KeyCodes::table().size(), 110u);
}

TEST(KeyCodes, UnknownKeysGiveNothing) {
    for (std::uint16_t mac : {52, 66, 68, 70, 77, 108, 112, 127, 128, 0xFFFF}) {
        EXPECT_EQ(KeyCodes::evdevFromMac(mac), std::nullopt) << mac;
        EXPECT_EQ(KeyCodes::keyName(mac), "") << mac;
    }
    // These are valid evdev numbers that have no Mac counterpart in the table, plus the two ends
    // of the range.
    for (std::uint16_t evdev : {0, KEY_SYSRQ, KEY_SCROLLLOCK, KEY_PAUSE, KEY_F24, KEY_MAX}) {
        EXPECT_EQ(KeyCodes::macFromEvdev(evdev), std::nullopt) << evdev;
    }
    EXPECT_EQ(KeyCodes::macFromXKeycode(0), std::nullopt);
    // Taking 8 from 7 would give -1, which must not wrap round to a large evdev code.
    EXPECT_EQ(KeyCodes::macFromXKeycode(7), std::nullopt);
    EXPECT_EQ(KeyCodes::xKeycodeFromMac(63), std::nullopt); // Fn: KEY_FN is past the X range
}

TEST(KeyCodes, Modifiers) {
    // In Carbon masks, Command (here super) is 256, Shift 512, Option (here alt) 2048 and Control
    // 4096. So ctrl with alt is 4096 + 2048 = 6144, and shift with super is 512 + 256 = 768.
    EXPECT_EQ(KeyCodes::carbonFromModifiers({.ctrl = true, .alt = true}), 6144u);
    EXPECT_EQ(KeyCodes::carbonFromModifiers({.shift = true, .super = true}), 768u);
    EXPECT_EQ(KeyCodes::modifiersFromCarbon(6144), (KeyModifiers{.ctrl = true, .alt = true}));
    // Bits that stand for none of the four modifiers are dropped, so just 256 counts here.
    EXPECT_EQ(KeyCodes::modifiersFromCarbon(256 | 1 | 0x10000), (KeyModifiers{.super = true}));
    // The X11 bits are Shift 1, Control 4, Mod1 (alt) 8 and Mod4 (super) 64.
    EXPECT_EQ(KeyCodes::x11FromModifiers({.ctrl = true, .alt = true, .shift = true, .super = true}), 1 | 4 | 8 | 64);
    // Lock (2) and Mod2 = NumLock (16) do not count.
    EXPECT_EQ(KeyCodes::modifiersFromX11(4 | 2 | 16), (KeyModifiers{.ctrl = true}));
    // Four flags give 16 combinations, and each bit of the counter drives one flag, so the round
    // trip covers every modifier set.
    for (std::uint32_t bits = 0; bits < 16; ++bits) {
        const KeyModifiers m{.ctrl = (bits & 1) != 0, .alt = (bits & 2) != 0, .shift = (bits & 4) != 0,
                             .super = (bits & 8) != 0};
        EXPECT_EQ(KeyCodes::modifiersFromCarbon(KeyCodes::carbonFromModifiers(m)), m);
        EXPECT_EQ(KeyCodes::modifiersFromX11(KeyCodes::x11FromModifiers(m)), m);
    }
}

TEST(KeyCodes, DisplayTexts) {
    const KeyModifiers all{.ctrl = true, .alt = true, .shift = true, .super = true};
    EXPECT_EQ(KeyCodes::displayTextForKey({.ctrl = true, .alt = true}, 49), "Ctrl+Alt+Space");
    EXPECT_EQ(KeyCodes::displayTextForKey({.shift = true, .super = true}, 96), "Shift+Super+F5");
    // The modifiers appear in the fixed order Ctrl, Alt, Shift, Super.
    EXPECT_EQ(KeyCodes::displayTextForKey(all, 40), "Ctrl+Alt+Shift+Super+K");
    EXPECT_EQ(KeyCodes::displayTextForKey(KeyCodes::modifiersFromCarbon(768), 40), "Shift+Super+K");
    EXPECT_EQ(KeyCodes::displayTextForKey({.alt = true}, 83), "Alt+KP 1");
    EXPECT_EQ(KeyCodes::displayTextForKey({}, 116), "PgUp");
    // Key 200 has no name, so the whole text is empty; a bare "Ctrl+Alt+Shift+Super+" must not be
    // shown. An empty key text is treated alike.
    EXPECT_EQ(KeyCodes::displayTextForKey(all, 200), "");
    EXPECT_EQ(KeyCodes::displayText({.ctrl = true}, "Ä"), "Ctrl+Ä");
    EXPECT_EQ(KeyCodes::displayText({.ctrl = true}, ""), "");
}

} // namespace
} // namespace tocka
