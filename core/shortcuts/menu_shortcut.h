#pragma once
// The shortcuts of another app's menus as the shortcuts sheet lists them, and the plain rules
// around them: the key text of one menu item, the user's pinned shortcuts put in a group of their
// own ahead of the others, and the search over the groups.
//
// A menu item's shortcut is described the way menus have always described it: a command
// character ("s", or a private-use code such as 0xF704 for F1), four modifier bits and, for keys
// without a character, a glyph code. `keys` turns that into the classic glyph text ("⇧⌘S");
// `linuxKeys` turns the same description into the text this desktop uses ("Ctrl+Shift+S",
// "Esc", "Page Up"), which is what the sheet shows and searches, so "ctrl s" finds Ctrl+S.
// Accelerators as Linux apps publish them become that description in menu_accelerator.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka {

struct MenuShortcut {
    // Every menu name from the top-level menu down to the item, joined with " > ": the
    // shortcut's identity (pins store it).
    std::string path;
    // The same names without the top-level menu, joined with " › ".
    std::string title;
    // The key text; never empty.
    std::string keys;

    bool operator==(const MenuShortcut&) const = default;
};

struct MenuShortcutGroup {
    // The top-level menu's title, or "Pinned".
    std::string menu;
    std::vector<MenuShortcut> items;

    bool operator==(const MenuShortcutGroup&) const = default;
};

namespace MenuShortcutFormat {

// The modifier bits of a menu item's shortcut.
inline constexpr int shift = 1;
inline constexpr int option = 2;    // Alt
inline constexpr int control = 4;   // Ctrl
inline constexpr int noCommand = 8; // when clear, the command key (Super) is part of it

inline constexpr std::string_view pinnedMenu = "Pinned";
inline constexpr std::string_view pathSeparator = " > ";
inline constexpr std::string_view titleSeparator = " \u203A ";

// The glyph text of one item's shortcut ("⌃⌥⇧⌘" as held, then the key part); none when the item
// has no shortcut that can be shown: the character gives the key when it can, else a glyph other
// than 0 does.
std::optional<std::string> keys(std::optional<std::string_view> character, int modifiers, std::optional<int> glyph);
// The same shortcut in this desktop's words: "Ctrl", "Alt", "Shift", "Super" as held, in that
// order, then the key's name, joined with "+": "Ctrl+Shift+S", "Esc", "Alt+Page Up".
std::optional<std::string> linuxKeys(std::optional<std::string_view> character, int modifiers,
                                     std::optional<int> glyph);
// The key part of a command character: special keys by the first scalar, private-use function
// keys and other control characters none, else the whole text trimmed and upper-cased.
std::optional<std::string> keyForCharacter(std::string_view character);
// The key part of a glyph code; none for unknown codes.
std::optional<std::string> keyForGlyph(int glyph);
// The Linux name of a key part made by the two above ("⎋" is "Esc", "⇞" "Page Up"); other key
// parts (letters, digits, punctuation, "F5", "Space") are their own name.
std::string linuxKeyName(std::string_view keyPart);

// A "Pinned" group of the shortcuts whose paths are pinned, in pin order, ahead of `groups`;
// `groups` unchanged when no pinned path is present.
std::vector<MenuShortcutGroup> withPinned(const std::vector<MenuShortcutGroup>& groups,
                                          const std::vector<std::string>& pins);
// The groups reduced to the shortcuts whose lowercased "path keys" holds every word of the
// lowercased query; groups left empty are dropped. A query of no words changes nothing.
std::vector<MenuShortcutGroup> filter(const std::vector<MenuShortcutGroup>& groups, std::string_view query);
// Whether every word occurs in the text.
bool matchesAll(const std::vector<std::string>& words, std::string_view text);

} // namespace MenuShortcutFormat

} // namespace tocka
