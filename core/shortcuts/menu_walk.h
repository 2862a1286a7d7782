#pragma once
// From the menus read out of another app to the sheet's groups. A reader (the MenuReader port)
// hands over the app's menu bar as a plain tree; each top-level menu with a title becomes one
// group of the shortcuts found in it and up to three levels of submenus below it. Items without
// a title (separators) are skipped with everything below them; an item without a shortcut still
// lends its name to the shortcuts of its submenu; of two items with the same path in one menu
// the first is listed. Unlike a macOS menu bar, a Linux one has no system menu in front, so no
// top-level menu is skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shortcuts/menu_shortcut.h"

namespace tocka {

struct MenuNode {
    std::string title; // as shown (see MenuTitle::clean)
    std::optional<std::string> character;
    int modifiers = MenuShortcutFormat::noCommand;
    std::optional<int> glyph;
    std::vector<MenuNode> children;

    bool operator==(const MenuNode&) const = default;
};

namespace MenuWalk {

// Menu levels read below a top-level menu: its items are depth 0, three submenu levels follow.
inline constexpr int kMaxDepth = 3;

std::vector<MenuShortcutGroup> groups(const std::vector<MenuNode>& menuBar);

} // namespace MenuWalk

namespace MenuTitle {

// Titles longer than this many characters are cut and end in "…".
inline constexpr std::size_t kMaxCharacters = 120;

// A menu label as the user reads it: the mnemonic marker removed ("_Save" is "Save", "__" one
// "_") when the source marks mnemonics with `mnemonic` ('\0': none), control characters and
// line breaks turned into spaces, trimmed, and cut to kMaxCharacters.
std::string clean(std::string_view raw, char mnemonic = '\0');

} // namespace MenuTitle

} // namespace tocka
