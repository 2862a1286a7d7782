/*
 * Turns a tree of menu nodes into groups of shortcuts, and raw labels into presentable titles. The
 * walk goes depth first through one top-level menu at a time, with a shared stack of the titles
 * from that menu down to the current item. MenuShortcutFormat::linuxKeys decides whether an item
 * yields a shortcut. Label cleaning stands apart: the walk takes titles as they come.
 */
#include "core/shortcuts/menu_walk.h"

#include <unordered_set>

#include "core/foundation/unicode_text.h"

namespace tocka {

namespace {

std::string joinMenuNames(const std::vector<std::string_view>& names, std::size_t from, std::string_view separator) {
    std::string out;
    for (std::size_t i = from; i < names.size(); ++i) {
        if (i > from) out += separator;
        out += names[i];
    }
    return out;
}

// `path` is on return what it was on entry, since the push for a child is undone after its
// submenu. Its views point into the node tree, which must outlive the walk. A call at depth 4
// returns at once.
void collectMenuItems(const std::vector<MenuNode>& nodes, std::vector<std::string_view>& path, int depth,
                      std::vector<MenuShortcut>& items, std::unordered_set<std::string>& seen) {
    if (depth > MenuWalk::kMaxDepth) return;
    for (const MenuNode& child : nodes) {
        if (child.title.empty()) continue;
        path.push_back(child.title);
        if (std::optional<std::string> keys = MenuShortcutFormat::linuxKeys(
                child.character ? std::optional<std::string_view>(*child.character) : std::nullopt, child.modifiers,
                child.glyph)) {
            // With File, Export and PDF on the stack, the path is "File > Export > PDF" and the
            // title "Export › PDF".
            MenuShortcut shortcut{joinMenuNames(path, 0, MenuShortcutFormat::pathSeparator),
                                  joinMenuNames(path, 1, MenuShortcutFormat::titleSeparator), std::move(*keys)};
            if (seen.insert(shortcut.path).second) items.push_back(std::move(shortcut));
        }
        collectMenuItems(child.children, path, depth + 1, items, seen);
        path.pop_back();
    }
}

} // namespace

std::vector<MenuShortcutGroup> MenuWalk::groups(const std::vector<MenuNode>& menuBar) {
    std::vector<MenuShortcutGroup> result;
    for (const MenuNode& menu : menuBar) {
        if (menu.title.empty()) continue;
        std::vector<MenuShortcut> items;
        // A new set per menu, so equal paths under two top-level menus of the same title are both
        // listed.
        std::unordered_set<std::string> seen;
        std::vector<std::string_view> path{menu.title};
        collectMenuItems(menu.children, path, 0, items, seen);
        if (!items.empty()) result.push_back({menu.title, std::move(items)});
    }
    return result;
}

std::string MenuTitle::clean(std::string_view raw, char mnemonic) {
    // Only as much of a huge label as can be shown is looked at.
    const std::string_view head = raw.substr(0, std::min<std::size_t>(raw.size(), kMaxCharacters * 8 + 8));
    std::string text;
    text.reserve(head.size());
    for (std::size_t i = 0; i < head.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (mnemonic != '\0' && head[i] == mnemonic) {
            if (i + 1 < head.size() && head[i + 1] == mnemonic) {
                text += mnemonic;
                ++i;
            }
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            text += ' ';
            continue;
        }
        // C1 controls (U+0080...U+009F, "\xC2\x80"..."\xC2\x9F") and the line separators.
        if (c == 0xC2 && i + 1 < head.size() && static_cast<unsigned char>(head[i + 1]) < 0xA0) {
            text += ' ';
            ++i;
            continue;
        }
        text += head[i];
    }
    std::string trimmed(UnicodeText::trimmed(text));
    // Cutting to 119 characters leaves room for the ellipsis within 120. A label longer than the
    // 968 bytes looked at gets the ellipsis even when few characters remain, because its end was
    // dropped.
    if (UnicodeText::graphemeCount(trimmed) > kMaxCharacters || head.size() < raw.size()) {
        std::string cut(UnicodeText::trimmed(UnicodeText::graphemePrefix(trimmed, kMaxCharacters - 1)));
        return cut + "\u2026";
    }
    return trimmed;
}

} // namespace tocka
