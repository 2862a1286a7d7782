/*
 * Words a menu item's shortcut in two ways, as symbols in keys and as names in linuxKeys, and
 * arranges shortcut lists by pins or by a search. Both wordings take their key from menuKeyPart,
 * so they give none for the same input. The list functions return new vectors and leave the groups
 * passed in unchanged.
 */
#include "core/shortcuts/menu_shortcut.h"

#include <unicode/utf8.h>

#include "core/foundation/unicode_text.h"

namespace tocka::MenuShortcutFormat {

namespace {

// The key part of a shortcut, made once and worded twice.
std::optional<std::string> menuKeyPart(std::optional<std::string_view> character, std::optional<int> glyph) {
    // The character wins; the glyph is consulted only when the character is absent or has no form
    // to show. Glyph 0 counts as no glyph.
    if (character) {
        if (std::optional<std::string> key = keyForCharacter(*character)) return key;
    }
    if (glyph && *glyph != 0) return keyForGlyph(*glyph);
    return std::nullopt;
}

std::string functionKey(int number) { return "F" + std::to_string(number); }

// Splits at every Unicode whitespace character, dropping empty words.
std::vector<std::string> menuQueryWords(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    int32_t i = 0;
    const auto length = int32_t(text.size());
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves i past the whole character, so the bytes from start to i belong together.
        // A malformed sequence gives a negative c and its bytes stay in the word as they are.
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
        if (c >= 0 && UnicodeText::isWhitespaceOrNewline(char32_t(c))) {
            if (!current.empty()) words.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next word.
            current.clear();
        } else {
            current.append(text.substr(size_t(start), size_t(i - start)));
        }
    }
    // The last word has no whitespace after it to push it.
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

} // namespace

std::optional<std::string> keyForCharacter(std::string_view character) {
    if (character.empty()) return std::nullopt;
    const char32_t c = UnicodeText::firstScalar(character);
    switch (c) {
    case 3:
    case 13: return "\u21A9";
    case 8:
    case 127: return "\u232B";
    case 9: return "\u21E5";
    case 27: return "\u238B";
    case 32: return "Space";
    case 0xF700: return "\u2191";
    case 0xF701: return "\u2193";
    case 0xF702: return "\u2190";
    case 0xF703: return "\u2192";
    case 0xF728: return "\u2326";
    case 0xF729: return "\u2196";
    case 0xF72B: return "\u2198";
    case 0xF72C: return "\u21DE";
    case 0xF72D: return "\u21DF";
    default: break;
    }
    // 0xF704 gives F1 and 0xF71B gives F24. This must come before the next test, whose refused
    // range 0xF000 to 0xF8FF includes these scalars.
    if (c >= 0xF704 && c <= 0xF71B) return functionKey(int(c - 0xF703));
    if (c < 32 || (c >= 0xF000 && c <= 0xF8FF)) return std::nullopt;
    // Ordinary text is shown trimmed and in upper case, "s" as "S"; text with nothing but
    // whitespace gives none.
    const std::string_view trimmed = UnicodeText::trimmed(character);
    if (trimmed.empty()) return std::nullopt;
    return UnicodeText::upperCased(trimmed);
}

std::optional<std::string> keyForGlyph(int glyph) {
    switch (glyph) {
    case 2: return "\u21E5";
    case 3: return "\u21E4";
    case 4: return "\u2324";
    case 9: return "Space";
    case 10: return "\u2326";
    case 11:
    case 12: return "\u21A9";
    case 16:
    case 106: return "\u2193";
    case 23: return "\u232B";
    case 24:
    case 100: return "\u2190";
    case 25:
    case 104: return "\u2191";
    case 26:
    case 101: return "\u2192";
    case 27: return "\u238B";
    case 28: return "\u2327";
    case 98: return "\u21DE";
    case 99: return "\u21EA";
    case 102: return "\u2196";
    case 103: return "Help";
    case 105: return "\u2198";
    case 107: return "\u21DF";
    default: break;
    }
    // 111 to 122 give F1 to F12, and 135 to 137 below give F13 to F15.
    if (glyph >= 111 && glyph <= 122) return functionKey(glyph - 110);
    if (glyph >= 135 && glyph <= 137) return functionKey(glyph - 122);
    return std::nullopt;
}

std::optional<std::string> keys(std::optional<std::string_view> character, int modifiers, std::optional<int> glyph) {
    std::optional<std::string> key = menuKeyPart(character, glyph);
    if (!key) return std::nullopt;
    std::string prefix;
    // The order of these tests is the order in which the signs are printed.
    if (modifiers & control) prefix += "\u2303";
    if (modifiers & option) prefix += "\u2325";
    if (modifiers & shift) prefix += "\u21E7";
    // This bit works in reverse: the command sign appears when it is clear, so modifiers of 0 with
    // "s" still print the sign before "S".
    if (!(modifiers & noCommand)) prefix += "\u2318";
    return prefix + *key;
}

std::string linuxKeyName(std::string_view keyPart) {
    struct Name {
        std::string_view glyph;
        std::string_view name;
    };
    static constexpr Name kNames[] = {
        {"\u21A9", "Return"},   {"\u232B", "Backspace"}, {"\u21E5", "Tab"},       {"\u21E4", "Backtab"},
        {"\u238B", "Esc"},      {"\u2191", "Up"},        {"\u2193", "Down"},      {"\u2190", "Left"},
        {"\u2192", "Right"},    {"\u2326", "Delete"},    {"\u2196", "Home"},      {"\u2198", "End"},
        {"\u21DE", "Page Up"},  {"\u21DF", "Page Down"}, {"\u2324", "Enter"},     {"\u2327", "Clear"},
        {"\u21EA", "Caps Lock"},
    };
    // The whole key part has to match, so "S", "F5" and "Space" come back unchanged.
    for (const Name& n : kNames)
        if (n.glyph == keyPart) return std::string(n.name);
    return std::string(keyPart);
}

std::optional<std::string> linuxKeys(std::optional<std::string_view> character, int modifiers,
                                     std::optional<int> glyph) {
    std::optional<std::string> key = menuKeyPart(character, glyph);
    if (!key) return std::nullopt;
    std::string text;
    if (modifiers & control) text += "Ctrl+";
    if (modifiers & option) text += "Alt+";
    if (modifiers & shift) text += "Shift+";
    // Modifiers of 0 with "s" give "Super+S", and the no-command bit alone gives plain "S".
    if (!(modifiers & noCommand)) text += "Super+";
    return text + linuxKeyName(*key);
}

std::vector<MenuShortcutGroup> withPinned(const std::vector<MenuShortcutGroup>& groups,
                                          const std::vector<std::string>& pins) {
    if (pins.empty()) return groups;
    std::vector<MenuShortcut> pinned;
    // Going through the pins on the outside puts the pinned items in pin order. A pin with no
    // matching path is skipped, and a path pinned twice appears twice.
    for (const std::string& path : pins) {
        bool found = false;
        for (const MenuShortcutGroup& group : groups) {
            for (const MenuShortcut& item : group.items)
                if (item.path == path) {
                    pinned.push_back(item);
                    found = true;
                    break;
                }
            // The inner break leaves only one group's items; without this one, the same path in a
            // later group would be added as well.
            if (found) break;
        }
    }
    // With no match there is no pinned group at all, rather than an empty one.
    if (pinned.empty()) return groups;
    std::vector<MenuShortcutGroup> result;
    result.reserve(groups.size() + 1);
    result.push_back({std::string(pinnedMenu), std::move(pinned)});
    // Pinned items are copies, so they also remain in their own groups.
    result.insert(result.end(), groups.begin(), groups.end());
    return result;
}

bool matchesAll(const std::vector<std::string>& words, std::string_view text) {
    // Words match as substrings in any order, and an empty list matches everything. The comparison
    // is case-sensitive, so callers lower both sides first, as filter does.
    for (const std::string& word : words)
        if (text.find(word) == std::string_view::npos) return false;
    return true;
}

std::vector<MenuShortcutGroup> filter(const std::vector<MenuShortcutGroup>& groups, std::string_view query) {
    const std::vector<std::string> words = menuQueryWords(UnicodeText::lowerCased(query));
    if (words.empty()) return groups;
    std::vector<MenuShortcutGroup> result;
    for (const MenuShortcutGroup& group : groups) {
        MenuShortcutGroup kept{group.menu, {}};
        // Path and keys are searched as one text, so "save ctrl" finds an item with "Save" in its
        // path and "Ctrl+S" as its keys.
        for (const MenuShortcut& item : group.items)
            if (matchesAll(words, UnicodeText::lowerCased(item.path + " " + item.keys))) kept.items.push_back(item);
        // A group left without items is dropped together with its heading.
        if (!kept.items.empty()) result.push_back(std::move(kept));
    }
    return result;
}

} // namespace tocka::MenuShortcutFormat
