#pragma once
// Accelerators as Linux apps publish them, turned into a menu item's command character and
// modifier bits (menu_shortcut.h): GTK's "<Primary><Shift>s", Qt's "Ctrl+Shift+S", the key lists
// of a D-Bus menu (["Control", "Shift", "s"]) and the key bindings an accessibility tree gives.
// Ctrl is the control bit together with the no-command bit, Alt the option bit, Super (also
// named Meta, Mod4) clears the no-command bit. Anything unreadable, unknown or longer than
// kMaxLength gives none: the item is simply not listed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka {

struct MenuKey {
    std::string character; // the command character ("s", "\r", U+F704 for F1)
    int modifiers = 8;     // MenuShortcutFormat bits; 8 alone: no modifier

    bool operator==(const MenuKey&) const = default;
};

namespace MenuAccelerator {

inline constexpr std::size_t kMaxLength = 256;

// "<Primary><Shift>s", "<Control>F5", "<Alt>Page_Up".
std::optional<MenuKey> fromGtk(std::string_view accelerator);
// "Ctrl+Shift+S", "Ctrl++", "Alt+PgUp"; of several sequences ("Ctrl+S, Ctrl+X") the first.
std::optional<MenuKey> fromText(std::string_view accelerator);
// A D-Bus menu's key list: the modifiers, then the key.
std::optional<MenuKey> fromParts(const std::vector<std::string>& parts);
// An accessibility key binding of a menu item with that title: GTK's
// "<mnemonic>;<path>;<accelerator>" (the accelerator, when there is one), or a single binding
// ("Ctrl+S"). A single Alt+letter whose letter is in the title is the item's mnemonic, no shortcut.
std::optional<MenuKey> fromAccessibleBinding(std::string_view binding, std::string_view title);

// The command character of a key named as X keysyms or Qt name it ("s", "F5", "Page_Up", "PgUp",
// "Return", "plus"); none for keys a menu shortcut cannot show.
std::optional<std::string> characterForKeyName(std::string_view name);

} // namespace MenuAccelerator

} // namespace tocka
