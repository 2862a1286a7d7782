/*
 * Reads several accelerator notations into one MenuKey. The parsers start from the no-command bit
 * alone, change the bits for each modifier name they take off, and hand the remaining key name to
 * acceleratorKey. That looks the name up with characterForKeyName, and an unknown name makes the
 * whole accelerator none. fromAccessibleBinding sits on top: it isolates the accelerator and gives
 * it to fromText, which passes anything starting with '<' on to fromGtk.
 */
#include "core/shortcuts/menu_accelerator.h"

#include <algorithm>
#include <cctype>

#include "core/foundation/unicode_text.h"
#include "core/shortcuts/menu_shortcut.h"

namespace tocka::MenuAccelerator {

namespace {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The UTF-8 form of a scalar below U+10000.
std::string scalarText(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        // 0xF704 becomes the bytes EF 9C 84.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// The bits a modifier name adds (Super clears no-command, reported as -1); 0 for a name that is
// no modifier.
int acceleratorModifierBit(std::string_view name) {
    const std::string n = asciiLower(name);
    if (n == "ctrl" || n == "control" || n == "primary" || n == "ctl") return MenuShortcutFormat::control;
    if (n == "alt" || n == "mod1" || n == "option") return MenuShortcutFormat::option;
    if (n == "shift") return MenuShortcutFormat::shift;
    // Callers must test for a negative result before or-ing it in, since -1 would set every bit.
    if (n == "super" || n == "meta" || n == "mod4" || n == "hyper") return -1;
    return 0;
}

std::optional<MenuKey> acceleratorKey(int modifiers, std::string_view keyName) {
    std::optional<std::string> character = characterForKeyName(keyName);
    if (!character) return std::nullopt;
    return MenuKey{std::move(*character), modifiers};
}

} // namespace

std::optional<std::string> characterForKeyName(std::string_view name) {
    if (name.empty() || name.size() > kMaxLength) return std::nullopt;
    // A name of one visible character stands for itself with its case kept. Only its first scalar
    // is tested but the whole name is returned, so combining marks survive. Control characters and
    // whitespace other than the plain space give none.
    if (UnicodeText::graphemeCount(name) == 1) {
        const char32_t c = UnicodeText::firstScalar(name);
        if (c > 32 && c != 127 && !(c >= 0x80 && c < 0xA0) && !UnicodeText::isWhitespaceOrNewline(c))
            return std::string(name);
        if (c == 32) return std::string(" ");
        return std::nullopt;
    }
    const std::string n = asciiLower(name);
    struct Named {
        std::string_view name;
        char32_t character;
    };
    // Names here must be lower case, because the lookup compares them with the lowered name. The
    // 0xF7xx scalars are the ones keyForCharacter in menu_shortcut.cpp turns into arrows and other
    // key signs, so a new one needs a case there too.
    static constexpr Named kNamed[] = {
        {"return", 13},      {"enter", 13},       {"kp_enter", 13},     {"iso_enter", 13},  {"backspace", 8},
        {"tab", 9},          {"escape", 27},      {"esc", 27},          {"space", 32},      {"up", 0xF700},
        {"down", 0xF701},    {"left", 0xF702},    {"right", 0xF703},    {"delete", 0xF728}, {"del", 0xF728},
        {"home", 0xF729},    {"end", 0xF72B},     {"page_up", 0xF72C},  {"pageup", 0xF72C}, {"pgup", 0xF72C},
        {"prior", 0xF72C},   {"page_down", 0xF72D}, {"pagedown", 0xF72D}, {"pgdown", 0xF72D}, {"pgdn", 0xF72D},
        {"next", 0xF72D},    {"plus", '+'},       {"minus", '-'},       {"equal", '='},     {"comma", ','},
        {"period", '.'},     {"slash", '/'},      {"backslash", '\\'},  {"bracketleft", '['}, {"bracketright", ']'},
        {"semicolon", ';'},  {"apostrophe", '\''}, {"grave", '`'},      {"question", '?'},  {"exclam", '!'},
        {"kp_add", '+'},     {"kp_subtract", '-'}, {"kp_multiply", '*'}, {"kp_divide", '/'}, {"asterisk", '*'},
        {"numbersign", '#'}, {"at", '@'},         {"colon", ':'},       {"less", '<'},      {"greater", '>'},
        {"parenleft", '('},  {"parenright", ')'}, {"underscore", '_'},  {"quotedbl", '"'},  {"dollar", '$'},
        {"percent", '%'},    {"ampersand", '&'},  {"braceleft", '{'},   {"braceright", '}'}, {"bar", '|'},
        {"asciitilde", '~'}, {"asciicircum", '^'},
    };
    for (const Named& entry : kNamed)
        if (entry.name == n) return scalarText(entry.character);
    if (n.size() >= 2 && n[0] == 'f' && std::all_of(n.begin() + 1, n.end(), [](unsigned char c) { return std::isdigit(c); })) {
        // At most two digits get through, which keeps std::stoi from overflowing. "f1" gives
        // 0xF704 and "f24" gives 0xF71B; "f0" and "f25" fall through and end as none.
        if (n.size() > 3) return std::nullopt;
        const int number = std::stoi(n.substr(1));
        if (number >= 1 && number <= 24) return scalarText(char32_t(0xF703 + number));
    }
    // Keypad digits: "kp_5" gives "5". The other keypad names are in the table above.
    if (n.size() > 3 && n.substr(0, 3) == "kp_" && n.size() == 4 && std::isdigit(static_cast<unsigned char>(n[3])))
        return std::string(1, n[3]);
    return std::nullopt;
}

std::optional<MenuKey> fromGtk(std::string_view accelerator) {
    if (accelerator.empty() || accelerator.size() > kMaxLength) return std::nullopt;
    int modifiers = MenuShortcutFormat::noCommand;
    std::string_view rest = accelerator;
    while (!rest.empty() && rest.front() == '<') {
        const std::size_t close = rest.find('>');
        if (close == std::string_view::npos) return std::nullopt; // "<Primary"
        const int bit = acceleratorModifierBit(rest.substr(1, close - 1));
        if (bit == 0) {
            // "<Release>" is accepted and changes nothing; any other unknown name in brackets
            // refuses the whole text.
            if (asciiLower(rest.substr(1, close - 1)) != "release") return std::nullopt;
        } else if (bit < 0) {
            modifiers &= ~MenuShortcutFormat::noCommand;
        } else {
            modifiers |= bit;
        }
        rest.remove_prefix(close + 1);
    }
    // With only modifiers, as in "<Control>", the rest is empty and the lookup gives none.
    return acceleratorKey(modifiers, rest);
}

std::optional<MenuKey> fromText(std::string_view accelerator) {
    if (accelerator.empty() || accelerator.size() > kMaxLength) return std::nullopt;
    if (accelerator.front() == '<') return fromGtk(accelerator);
    std::string_view rest = accelerator;
    // The separator is a comma and a space, so the comma in "Ctrl+," stays as the key.
    if (const std::size_t comma = rest.find(", "); comma != std::string_view::npos) rest = rest.substr(0, comma);
    int modifiers = MenuShortcutFormat::noCommand;
    while (true) {
        // The search starts at 1 so that a leading plus counts as the key. "Ctrl++" loses "Ctrl+"
        // in the first round, then the remaining "+" has no plus after it and ends the loop.
        const std::size_t plus = rest.find('+', 1);
        if (plus == std::string_view::npos) break;
        const int bit = acceleratorModifierBit(rest.substr(0, plus));
        // The name is no modifier, so everything left is tried as a key name; "Foo+S" ends as none
        // in the lookup.
        if (bit == 0) break;
        if (bit < 0) modifiers &= ~MenuShortcutFormat::noCommand;
        else modifiers |= bit;
        rest.remove_prefix(plus + 1);
    }
    return acceleratorKey(modifiers, rest);
}

std::optional<MenuKey> fromParts(const std::vector<std::string>& parts) {
    if (parts.empty() || parts.size() > 8) return std::nullopt;
    int modifiers = MenuShortcutFormat::noCommand;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int bit = acceleratorModifierBit(parts[i]);
        // A list with anything but a modifier before its last element is refused.
        if (bit == 0) return std::nullopt;
        if (bit < 0) modifiers &= ~MenuShortcutFormat::noCommand;
        else modifiers |= bit;
    }
    return acceleratorKey(modifiers, parts.back());
}

std::optional<MenuKey> fromAccessibleBinding(std::string_view binding, std::string_view title) {
    // The limit is three times as long because a binding can carry three fields; fromText still
    // holds the accelerator itself to kMaxLength.
    if (binding.empty() || binding.size() > 3 * kMaxLength) return std::nullopt;
    if (binding.find(';') != std::string_view::npos) {
        // "<mnemonic>;<path>;<accelerator>": only the third names a shortcut.
        const std::size_t first = binding.find(';');
        const std::size_t second = binding.find(';', first + 1);
        // A single semicolon means there is no third field, and the first two are not read as a
        // shortcut.
        if (second == std::string_view::npos) return std::nullopt;
        const std::string_view accelerator = binding.substr(second + 1);
        if (accelerator.empty()) return std::nullopt;
        return fromText(accelerator);
    }
    std::optional<MenuKey> key = fromText(binding);
    // "Alt+F" on an item titled "File" is dropped, since "f" occurs in "file"; on "Open" it is
    // kept. The modifiers must match exactly, so "Alt+Shift+F" is kept on both.
    if (key && key->modifiers == (MenuShortcutFormat::noCommand | MenuShortcutFormat::option) &&
        UnicodeText::graphemeCount(key->character) == 1 &&
        UnicodeText::lowerCased(title).find(UnicodeText::lowerCased(key->character)) != std::string::npos)
        return std::nullopt; // the item's mnemonic
    return key;
}

} // namespace tocka::MenuAccelerator
