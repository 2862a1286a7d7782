/*
 * Follows menu shortcuts from raw toolkit data to the sheet that lists them. MenuAccelerator
 * parses GTK, Qt and accessibility strings into a character with modifier bits, and
 * MenuShortcutFormat turns such keys into symbols or Linux key names. MenuWalk uses a menu tree to
 * build groups of titled paths with their keys, which MenuShortcutFormat can then filter or head
 * with a pinned group. ShortcutsSheetSettings holds the pins per application, as the same path
 * strings, and converts them to and from JSON.
 */
#include "core/shortcuts/menu_accelerator.h"
#include "core/shortcuts/menu_shortcut.h"
#include "core/shortcuts/menu_walk.h"
#include "core/shortcuts/shortcuts_sheet_settings.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

using Format = std::optional<std::string>;

// One input with its two renderings. An empty glyphText or linuxText means the input has no
// shortcut to show, which differs from an empty string.
struct KeysCase {
    std::optional<std::string> character;
    int modifiers;
    std::optional<int> glyph;
    Format glyphText;
    Format linuxText;
};

TEST(MenuShortcutFormat, KeysFromCharacterModifiersAndGlyph) {
    const std::string f25("\uF71C");
    const std::string begin("\uF72A");
    // In the modifier bits 1 is Shift, 2 Alt and 4 Ctrl, while 8 switches Super off, so 0 still
    // means Super. For example 13 is 8 + 4 + 1, Ctrl+Shift without Super. Output order is fixed as
    // Ctrl, Alt, Shift, Super. The glyph code steps in when the character has no name of its own:
    // U+F72A alone gives nothing, but with glyph 111 it gives F1. A leading space is the Space key
    // whatever follows, while a trailing one is dropped.
    const KeysCase cases[] = {
        {"s", 0, std::nullopt, "\u2318S", "Super+S"},
        {"s", 1, std::nullopt, "\u21E7\u2318S", "Shift+Super+S"},
        {"s", 7, std::nullopt, "\u2303\u2325\u21E7\u2318S", "Ctrl+Alt+Shift+Super+S"},
        {"s", 8, std::nullopt, "S", "S"},
        {"s", 12, std::nullopt, "\u2303S", "Ctrl+S"},
        {"s", 13 | 16, std::nullopt, "\u2303\u21E7S", "Ctrl+Shift+S"}, // unknown bits ignored
        {std::nullopt, 12, 0, std::nullopt, std::nullopt},
        {std::nullopt, 12, std::nullopt, std::nullopt, std::nullopt},
        {begin, 8, std::nullopt, std::nullopt, std::nullopt},
        {f25, 8, std::nullopt, std::nullopt, std::nullopt},
        {begin, 8, 111, "F1", "F1"},
        {std::string("\x01"), 8, 27, "\u238B", "Esc"},
        {" x", 12, std::nullopt, "\u2303Space", "Ctrl+Space"},
        {"\n", 8, std::nullopt, std::nullopt, std::nullopt},
        {"\x1b", 8, std::nullopt, "\u238B", "Esc"},
        {"\xEF\x9C\xAC", 10, std::nullopt, "\u2325\u21DE", "Alt+Page Up"}, // U+F72C
        {"\xEF\x9C\x84", 8, std::nullopt, "F1", "F1"},                     // U+F704
        {"\xEF\x9C\x9B", 8, std::nullopt, "F24", "F24"},                   // U+F71B
        {"\xC3\x9F", 12, std::nullopt, "\u2303SS", "Ctrl+SS"},             // ß
        {" ab ", 8, std::nullopt, "Space", "Space"},
        {"ab ", 8, std::nullopt, "AB", "AB"},
        {",", 12, std::nullopt, "\u2303,", "Ctrl+,"},
    };
    for (const KeysCase& c : cases) {
        // The view points into the table row, which outlives both calls below.
        const auto ch = c.character ? std::optional<std::string_view>(*c.character) : std::nullopt;
        EXPECT_EQ(MenuShortcutFormat::keys(ch, c.modifiers, c.glyph), c.glyphText) << c.character.value_or("<none>");
        EXPECT_EQ(MenuShortcutFormat::linuxKeys(ch, c.modifiers, c.glyph), c.linuxText) << c.character.value_or("<none>");
    }
}

TEST(MenuShortcutFormat, GlyphCodes) {
    // Function keys sit in two separate runs: 111 to 122 are F1 to F12, and 135 to 137 are F13 to
    // F15. The codes just past each run, 123 and 138, must give nothing.
    const std::pair<int, Format> cases[] = {
        {122, "F12"}, {123, std::nullopt}, {135, "F13"}, {137, "F15"}, {138, std::nullopt}, {5, std::nullopt},
        {111, "F1"},  {-1, std::nullopt},  {98, "\u21DE"}, {103, "Help"}, {9, "Space"},       {0, std::nullopt},
    };
    for (const auto& [glyph, expected] : cases) EXPECT_EQ(MenuShortcutFormat::keyForGlyph(glyph), expected) << glyph;
    EXPECT_EQ(MenuShortcutFormat::linuxKeyName("\u21DF"), "Page Down");
    EXPECT_EQ(MenuShortcutFormat::linuxKeyName("\u21E4"), "Backtab");
}

// Shared by the pinning and filter tests. A path starts with the menu name and identifies the
// item; the title leaves the menu out and joins submenus with another separator.
std::vector<MenuShortcutGroup> sampleGroups() {
    return {
        {"Edit", {{"Edit > Copy", "Copy", "Ctrl+C"}, {"Edit > Paste", "Paste", "Ctrl+V"}}},
        {"File",
         {{"File > Save", "Save", "Ctrl+S"},
          {"File > Open Recent > Clear Menu", "Open Recent \u203A Clear Menu", "Ctrl+Shift+Delete"}}},
    };
}

TEST(MenuShortcutFormat, PinnedGroupInPinOrderAheadOfTheMenus) {
    const auto groups = sampleGroups();
    EXPECT_EQ(MenuShortcutFormat::withPinned(groups, {}), groups);
    // Pins that match no item must not produce an empty Pinned group.
    EXPECT_EQ(MenuShortcutFormat::withPinned(groups, {"File > Gone", "Nope"}), groups);
    // Pins follow the order given, not menu order, and the unknown one between them is skipped.
    const auto pinned = MenuShortcutFormat::withPinned(groups, {"File > Save", "Gone", "Edit > Copy"});
    ASSERT_EQ(pinned.size(), 3u);
    EXPECT_EQ(pinned[0].menu, "Pinned");
    ASSERT_EQ(pinned[0].items.size(), 2u);
    EXPECT_EQ(pinned[0].items[0].path, "File > Save");
    EXPECT_EQ(pinned[0].items[1].path, "Edit > Copy");
    // Pinned items are copied, so they also stay in their own menus.
    EXPECT_EQ(std::vector(pinned.begin() + 1, pinned.end()), groups);
}

TEST(MenuShortcutFormat, FilterMatchesEveryWordInPathAndKeys) {
    const auto groups = sampleGroups();
    struct Case {
        std::string query;
        std::vector<std::string> paths;
    };
    // Words may match in any order and ignore case, but all of them must be found. "ctrl+s ave"
    // leaves just Save, because "ave" is missing from the Clear Menu path and keys.
    const Case cases[] = {
        {"  ", {"Edit > Copy", "Edit > Paste", "File > Save", "File > Open Recent > Clear Menu"}},
        // Words are substrings anywhere: "s" is in "paste", "ctrl+s" in "ctrl+shift".
        {"ctrl s", {"Edit > Paste", "File > Save", "File > Open Recent > Clear Menu"}},
        {"CTRL+S", {"File > Save", "File > Open Recent > Clear Menu"}},
        {"ctrl+s ave", {"File > Save"}},
        {"recent file", {"File > Open Recent > Clear Menu"}},
        {"save\u3000ctrl", {"File > Save"}}, // an ideographic space separates words too
        {"zzz", {}},
        {"edit", {"Edit > Copy", "Edit > Paste"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (const auto& group : MenuShortcutFormat::filter(groups, c.query))
            for (const auto& item : group.items) paths.push_back(item.path);
        EXPECT_EQ(paths, c.paths) << c.query;
    }
    // The loop above flattens the groups and could not tell an empty group from no group; menus
    // without a match must vanish entirely.
    EXPECT_TRUE(MenuShortcutFormat::filter(groups, "zzz").empty());
    // No words match everything, which is why a blank query keeps the full list.
    EXPECT_TRUE(MenuShortcutFormat::matchesAll({}, "anything"));
    // Words may overlap or repeat, since a match does not use up the text.
    EXPECT_TRUE(MenuShortcutFormat::matchesAll({"ab", "b", "ab"}, "xab"));
}

TEST(MenuAccelerator, LinuxAcceleratorsBecomeCharacterAndBits) {
    struct Case {
        std::string text;
        std::optional<std::string> linux; // none: not a shortcut
    };
    // Renders a parsed key as Linux text so the tables stay readable. It gives nothing both when
    // parsing failed and when the key has no name.
    auto show = [](const std::optional<MenuKey>& key) -> std::optional<std::string> {
        if (!key) return std::nullopt;
        return MenuShortcutFormat::linuxKeys(key->character, key->modifiers, std::nullopt);
    };
    // An unknown or unclosed modifier rejects the whole accelerator; dropping it would show a
    // shortcut that does something else.
    const Case gtk[] = {
        {"<Primary><Shift>s", "Ctrl+Shift+S"}, {"<Control>q", "Ctrl+Q"},       {"<Alt>Page_Up", "Alt+Page Up"},
        {"<Super>e", "Super+E"},               {"F5", "F5"},                    {"<Primary>plus", "Ctrl++"},
        {"<Primary", std::nullopt},            {"<Bogus>s", std::nullopt},      {"<Primary>Insert", std::nullopt},
        {"<Primary>Escape", "Ctrl+Esc"},       {"<Primary>F25", std::nullopt},  {"", std::nullopt},
    };
    for (const Case& c : gtk) EXPECT_EQ(show(MenuAccelerator::fromGtk(c.text)), c.linux) << c.text;
    // A plus sign both separates and can be the key: "Ctrl++" is Ctrl with plus, while "Ctrl+" has
    // no key. From a sequence of chords just the first is kept.
    const Case qt[] = {
        {"Ctrl+Shift+S", "Ctrl+Shift+S"}, {"Ctrl++", "Ctrl++"},        {"Alt+PgUp", "Alt+Page Up"},
        {"Meta+X", "Super+X"},            {"Ctrl+S, Ctrl+X", "Ctrl+S"}, {"Del", "Delete"},
        {"+", "+"},                       {"Ctrl+", std::nullopt},
    };
    for (const Case& c : qt) EXPECT_EQ(show(MenuAccelerator::fromText(c.text)), c.linux) << c.text;
    // The last part is the key and those before it are modifiers.
    EXPECT_EQ(show(MenuAccelerator::fromParts({"Control", "Shift", "s"})), "Ctrl+Shift+S");
    EXPECT_EQ(show(MenuAccelerator::fromParts({"Control", "Bogus", "s"})), std::nullopt);
    EXPECT_EQ(show(MenuAccelerator::fromParts({})), std::nullopt);
    // Compared without show, so it is the parser itself that turns down this text of 1,048,576
    // letters.
    EXPECT_EQ(MenuAccelerator::fromText(std::string(1 << 20, 'A')), std::nullopt);

    // Accessibility bindings: GTK's three fields, Qt's one, mnemonics left out.
    EXPECT_EQ(show(MenuAccelerator::fromAccessibleBinding("<Alt>s;<Alt>f:s;<Control>s", "Save")), "Ctrl+S");
    EXPECT_EQ(show(MenuAccelerator::fromAccessibleBinding("<Alt>o;<Alt>f:o;", "Open")), std::nullopt);
    EXPECT_EQ(show(MenuAccelerator::fromAccessibleBinding("Ctrl+S", "Save")), "Ctrl+S");
    // Alt with a letter of the title reads as a mnemonic. X does not occur in "Save", so Alt+X
    // below counts as a shortcut.
    EXPECT_EQ(show(MenuAccelerator::fromAccessibleBinding("Alt+F", "File")), std::nullopt);
    EXPECT_EQ(show(MenuAccelerator::fromAccessibleBinding("Alt+X", "Save")), "Alt+X");
}

// The default modifiers 12 are 8 + 4, plain Ctrl. The glyph is left unset, so a node without a
// character has no shortcut.
MenuNode menuItem(std::string title, std::optional<std::string> character = std::nullopt, int modifiers = 12,
                  std::vector<MenuNode> children = {}) {
    return MenuNode{std::move(title), std::move(character), modifiers, std::nullopt, std::move(children)};
}

TEST(MenuWalk, GroupsPathsDepthAndDuplicates) {
    // File > A > B > C > D > E: items at depth 0...4 under the top-level menu.
    MenuNode deep = menuItem("E", "e");
    // Wraps from the inside out, so the last name, A, ends up outermost. Each level has its own
    // key as well as children.
    for (const char* name : {"D", "C", "B", "A"}) deep = menuItem(name, name, 12, {deep});
    const std::vector<MenuNode> bar{
        menuItem("File", std::nullopt, 12,
                 {menuItem("Save", "s"), menuItem("Save", "x"), menuItem("", "q", 12, {menuItem("Hidden", "h")}),
                  menuItem("Open Recent", std::nullopt, 12, {menuItem("Clear Menu", "\x7f", 13)}), deep}),
        menuItem("", std::nullopt, 12, {menuItem("Lost", "l")}),
        menuItem("Empty", std::nullopt, 12, {menuItem("No key")}),
        menuItem("Help", std::nullopt, 12, {menuItem("About", "\xEF\x9C\x84", 8)}),
    };
    const auto groups = MenuWalk::groups(bar);
    // File and Help remain of the four menus. "Empty" goes because its one item has no key.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].menu, "File");
    std::vector<std::string> paths;
    for (const auto& item : groups[0].items) paths.push_back(item.path + " = " + item.title + " = " + item.keys);
    // Parents come before their children. Of two items with the same path the first wins, so Save
    // keeps Ctrl+S. D is at depth 3 and is the deepest one listed; E at depth 4 is cut. Open
    // Recent has no key and appears just as part of its child's title.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "File > Save = Save = Ctrl+S",
                         "File > Open Recent > Clear Menu = Open Recent \u203A Clear Menu = Ctrl+Shift+Backspace",
                         "File > A = A = Ctrl+A",
                         "File > A > B = A \u203A B = Ctrl+B",
                         "File > A > B > C = A \u203A B \u203A C = Ctrl+C",
                         "File > A > B > C > D = A \u203A B \u203A C \u203A D = Ctrl+D",
                     }));
    EXPECT_EQ(groups[1], (MenuShortcutGroup{"Help", {{"Help > About", "About", "F1"}}}));
}

TEST(MenuTitle, CleansMnemonicsControlsAndLength) {
    EXPECT_EQ(MenuTitle::clean("_Save As\xE2\x80\xA6", '_'), "Save As\xE2\x80\xA6");
    // A doubled marker stands for one literal character.
    EXPECT_EQ(MenuTitle::clean("Snake__case", '_'), "Snake_case");
    // With '\0' no character is treated as a marker. Tabs and newlines turn into spaces, so words
    // stay apart.
    EXPECT_EQ(MenuTitle::clean("A\tB\nC\x01", '\0'), "A B C");
    EXPECT_EQ(MenuTitle::clean("<b>&amp;</b>"), "<b>&amp;</b>"); // shown as plain text
    const std::string huge = MenuTitle::clean(std::string(100000, '&'));
    // The ellipsis counts towards the limit as one character, although it takes three bytes in
    // UTF-8.
    EXPECT_EQ(huge, std::string(MenuTitle::kMaxCharacters - 1, '&') + "\u2026");
    EXPECT_EQ(MenuTitle::clean("  "), "");
}

TEST(ShortcutsSheetSettings, PinsToggleAndStrictDecoding) {
    ShortcutsSheetSettings s;
    s.togglePin("", "File > Save");
    EXPECT_TRUE(s.pins.empty());
    s.togglePin("org.app", "File > Save");
    s.togglePin("org.app", "Edit > Copy");
    EXPECT_EQ(s.pins.at("org.app"), (std::vector<std::string>{"File > Save", "Edit > Copy"}));
    EXPECT_TRUE(s.isPinned("org.app", "Edit > Copy"));
    s.togglePin("org.app", "File > Save");
    s.togglePin("org.app", "Edit > Copy");
    // Removing the last pin also removes the application's entry, so no empty lists pile up in the
    // settings.
    EXPECT_TRUE(s.pins.empty());

    s.hotKey = ShortcutsSheetSettings::suggestedHotKey();
    s.togglePin("org.app", "File > Save");
    // The hot key is set first so that the round trip covers both fields.
    EXPECT_EQ(ShortcutsSheetSettings::fromJson(s.toJson()), s);
    EXPECT_EQ(s.toJson()["hotKey"], (nlohmann::json{{"keyCode", 44}, {"modifiers", 6144}, {"display", "Ctrl+Alt+/"}}));
    EXPECT_TRUE(ShortcutsSheetSettings{}.toJson()["hotKey"].is_null());

    std::string error;
    // Pins must be an object whose values are arrays of strings. Here "a" holds a bare string, and
    // the error text has to name the field.
    EXPECT_FALSE(ShortcutsSheetSettings::fromJson(nlohmann::json{{"pins", {{"a", "x"}}}}, &error));
    EXPECT_NE(error.find("pins"), std::string::npos);
    EXPECT_FALSE(ShortcutsSheetSettings::fromJson(nlohmann::json{{"pins", {{"a", {1}}}}}));
    EXPECT_FALSE(ShortcutsSheetSettings::fromJson(nlohmann::json{{"pins", 3}}));
    // The pins field is required, even if it holds nothing.
    EXPECT_FALSE(ShortcutsSheetSettings::fromJson(nlohmann::json::object()));
    nlohmann::json many = {{"pins", nlohmann::json::object()}};
    for (int i = 0; i < 10000; ++i) many["pins"]["app" + std::to_string(i)] = {"File > Save"};
    // This JSON has no hotKey and still loads, so that field is optional. The number of
    // applications is not capped at 10000 or below.
    const auto loaded = ShortcutsSheetSettings::fromJson(many);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pins.size(), 10000u);
}

} // namespace
} // namespace tocka
