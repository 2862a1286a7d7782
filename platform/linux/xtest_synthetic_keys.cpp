/*
 * Turns key codes and text into key events posted to the X server, working each time from a fresh
 * snapshot of the keyboard. postKey and typeText share one path: connected() reuses or opens the
 * connection, readKeyboard() takes the snapshot, held modifiers are lifted, the strokes are posted
 * and a round trip ends the job. For text, strokes() works out what the keymap can type and
 * borrowKeys() puts missing characters on empty key codes, after which the keyboard must be read
 * again before posting. borrowed_ and returnTimer_ carry those keys between calls until
 * returnBorrowedKeys() clears them. postKey and keysTyping speak evdev codes, which are X key
 * codes less 8.
 */
#include "platform/linux/xtest_synthetic_keys.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdlib>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/linux/posted_key_ledger.h"
#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

// X key codes start at 8 and fit in one byte. Loops up to kLastKeycode count in int: a uint8_t
// would wrap from 255 to 0 and never finish.
constexpr int kFirstKeycode = 8;
constexpr int kLastKeycode = 255;

// Rows of the X modifier map, and the names XKB gives the same real modifiers.
enum Row : int { shiftRow = 0, lockRow = 1, controlRow = 2, mod1Row = 3, mod2Row = 4, mod3Row = 5, mod4Row = 6, mod5Row = 7 };
// Indexed by Row, so both lists must keep the same order: kRowNames[mod5Row] is "Mod5".
constexpr std::array<const char*, 8> kRowNames = {"Shift", "Lock", "Control", "Mod1", "Mod2", "Mod3", "Mod4", "Mod5"};
// Modifiers that choose a level when typing: Shift, AltGr (Mod5) and the fifth-level key (Mod3).
// Ctrl, Alt and Super would turn a key into a shortcut instead.
constexpr std::array<Row, 3> kLevelRows = {shiftRow, mod5Row, mod3Row};

// A press and release of one of these keys flips a state that stays afterwards, so they can
// neither serve as a key to hold around a stroke nor be tapped to lift them.
bool isLockSym(xkb_keysym_t sym) {
    switch (sym) {
    case XKB_KEY_Caps_Lock:
    case XKB_KEY_Shift_Lock:
    case XKB_KEY_Num_Lock:
    case XKB_KEY_Scroll_Lock:
    case XKB_KEY_ISO_Lock:
    case XKB_KEY_ISO_Level3_Lock:
    case XKB_KEY_ISO_Level5_Lock:
    case XKB_KEY_ISO_Group_Lock:
        return true;
    default:
        return false;
    }
}

// Deleters that let unique_ptr drop one libxkbcommon reference. A state holds its own reference to
// its keymap, so the two may go in either order.
struct KeymapUnref {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct StateUnref {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
struct ContextUnref {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};

// The one symbol of a key at a level of a layout; 0 when it has none or several.
xkb_keysym_t symAt(xkb_keymap* keymap, int keycode, xkb_layout_index_t layout, xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, static_cast<xkb_keycode_t>(keycode), layout, level, &syms);
    return count == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

// A layout is Latin when its keys type every letter a-z without modifiers.
bool isLatinLayout(xkb_keymap* keymap, xkb_layout_index_t layout) {
    // The letters may sit on any keys, so an AZERTY layout counts as well as a QWERTY one. A
    // layout that lacks a single letter at the unshifted level does not.
    std::bitset<26> seen;
    for (int kc = kFirstKeycode; kc <= kLastKeycode; ++kc) {
        // A key without a single symbol gives code point 0, which falls outside a-z.
        const uint32_t cp = xkb_keysym_to_utf32(symAt(keymap, kc, layout, 0));
        if (cp >= 'a' && cp <= 'z') seen.set(cp - 'a');
    }
    return seen.all();
}

// The one code point of `text`; none for an empty text or several characters.
std::optional<char32_t> singleCodePoint(const QString& text) {
    // toUcs4 joins surrogate pairs, so an emoji outside the basic plane is one code point, while
    // "e" followed by a combining accent is two and gives none.
    const QList<uint> ucs = text.toUcs4();
    if (ucs.size() != 1) return std::nullopt;
    return static_cast<char32_t>(ucs.front());
}

} // namespace

// Stored in connected_ only when complete: x open, context made and device found. Code that gets a
// Connected from connected() therefore does not check these again.
struct XTestSyntheticKeys::Connected {
    std::unique_ptr<X11Connection> x;
    std::unique_ptr<xkb_context, ContextUnref> context;
    int32_t device = -1;
};

// One look at the keyboard: the keymap, the layout in use, the locked modifiers, the modifier
// map and the keys held down.
struct XTestSyntheticKeys::Reading {
    std::unique_ptr<xkb_keymap, KeymapUnref> keymap;
    xkb_layout_index_t layout = 0;
    xkb_mod_mask_t locked = 0;
    std::array<std::vector<uint8_t>, 8> rows;
    std::bitset<256> down;

    // Looks at the first layout and lowest level whatever layout is in use, so that a modifier key
    // is recognised the same way after a layout switch.
    xkb_keysym_t baseSym(int keycode) const { return symAt(keymap.get(), keycode, 0, 0); }
    // True for keys in any row, lock keys included. strokes() and borrowKeys() use it to keep such
    // keys from being typed on or borrowed.
    bool isModifierKey(int keycode) const {
        for (const auto& row : rows)
            if (std::find(row.begin(), row.end(), keycode) != row.end()) return true;
        return false;
    }
    // The key that gives the row's modifier: the one with `preferred` as its symbol, else the
    // first that is not a lock key; 0 when none.
    uint8_t keyFor(int row, xkb_keysym_t preferred) const {
        uint8_t fallback = 0;
        for (uint8_t kc : rows[row]) {
            if (kc == 0) continue;
            const xkb_keysym_t sym = baseSym(kc);
            // The preferred symbol wins wherever it stands in the row; the fallback is only used
            // after the whole row was searched. A Mod1 row with Meta_L before Alt_L still gives
            // the Alt_L key when that is preferred.
            if (sym == preferred) return kc;
            if (!fallback && !isLockSym(sym)) fallback = kc;
        }
        return fallback;
    }
    // A result of 0 makes strokes() leave out every combination that needs this row.
    uint8_t levelKey(int row) const {
        switch (row) {
        case shiftRow: return keyFor(row, XKB_KEY_Shift_L);
        case mod5Row: return keyFor(row, XKB_KEY_ISO_Level3_Shift);
        case mod3Row: return keyFor(row, XKB_KEY_ISO_Level5_Shift);
        default: return 0;
        }
    }
};

XTestSyntheticKeys::XTestSyntheticKeys(QString displayName, QObject* parent)
    : QObject(parent), displayName_(std::move(displayName)) {
    returnTimer_.setSingleShot(true);
    connect(&returnTimer_, &QTimer::timeout, this, &XTestSyntheticKeys::returnBorrowedKeys);
}

XTestSyntheticKeys::~XTestSyntheticKeys() { returnBorrowedKeys(); }

XTestSyntheticKeys::Connected* XTestSyntheticKeys::connected() const {
    // The returned pointer stays owned by connected_ and holds until a later call finds the
    // connection broken and replaces it, so callers fetch it anew for each request.
    if (connected_ && !connected_->x->broken()) return connected_.get();
    connected_.reset();
    auto opened = X11Connection::open(displayName_);
    if (!opened.connection) {
        unavailableReason_ = opened.error;
        return nullptr;
    }
    if (const Availability xtest = opened.connection->xtest(); !xtest) {
        unavailableReason_ = xtest.reason;
        return nullptr;
    }
    auto c = std::make_unique<Connected>();
    // The keymap is read from the server, so the context needs neither include paths nor rule
    // names from the environment.
    c->context.reset(xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    xcb_connection_t* raw = opened.connection->raw();
    // The order of these conditions matters: the XKB extension must be set up on the connection
    // before the core keyboard's device id can be asked for. A failure here drops the new
    // connection, and the next call starts from the beginning.
    if (!c->context ||
        !xkb_x11_setup_xkb_extension(raw, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) ||
        (c->device = xkb_x11_get_core_keyboard_device_id(raw)) < 0) {
        unavailableReason_ = QStringLiteral("The X server does not offer a usable XKB extension.");
        return nullptr;
    }
    c->x = std::move(opened.connection);
    unavailableReason_.clear();
    connected_ = std::move(c);
    return connected_.get();
}

Availability XTestSyntheticKeys::available() const {
    return connected() ? Availability::yes() : Availability::no(unavailableReason_);
}

std::optional<XTestSyntheticKeys::Reading> XTestSyntheticKeys::readKeyboard(Connected& c) const {
    xcb_connection_t* raw = c.x->raw();
    // Events nobody here reads (the server tells every client about keymap changes) are let go.
    while (xcb_generic_event_t* event = xcb_poll_for_event(raw)) std::free(event);

    Reading r;
    // Keymap, state, modifier map and pressed keys come from separate requests. If one of them
    // fails there is no Reading at all, so callers never work with a half-filled one.
    r.keymap.reset(xkb_x11_keymap_new_from_device(c.context.get(), raw, c.device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!r.keymap) return std::nullopt;
    std::unique_ptr<xkb_state, StateUnref> state(xkb_x11_state_new_from_device(r.keymap.get(), raw, c.device));
    if (!state) return std::nullopt;
    r.layout = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
    r.locked = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED);

    // Both requests are sent before either reply is awaited, which costs one wait for the server
    // instead of two.
    const xcb_get_modifier_mapping_cookie_t mapCookie = xcb_get_modifier_mapping(raw);
    const xcb_query_keymap_cookie_t downCookie = xcb_query_keymap(raw);
    XcbPtr<xcb_get_modifier_mapping_reply_t> map(xcb_get_modifier_mapping_reply(raw, mapCookie, nullptr));
    XcbPtr<xcb_query_keymap_reply_t> down(xcb_query_keymap_reply(raw, downCookie, nullptr));
    if (!map || !down) return std::nullopt;
    const int perRow = map->keycodes_per_modifier;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    // The rows lie one after another with perRow slots each. With 4 slots per row, the second key
    // of controlRow (2) is codes[2 * 4 + 1], index 9. Unused slots hold 0 and are skipped below.
    if (xcb_get_modifier_mapping_keycodes_length(map.get()) < 8 * perRow) return std::nullopt;
    for (int row = 0; row < 8; ++row)
        for (int i = 0; i < perRow; ++i)
            if (const uint8_t kc = codes[row * perRow + i]) r.rows[row].push_back(kc);
    // The reply is a bit map of 32 bytes, one bit for each key code: key code 38 is bit 6 of byte
    // 4.
    for (int kc = 0; kc < 256; ++kc)
        if (down->keys[kc / 8] & (1u << (kc % 8))) r.down.set(kc);
    return r;
}

// Modifier and lock keys do not count as held here, and neither does a failure to reach the server
// or get a reply: both give false.
bool XTestSyntheticKeys::keyHeld() {
    Connected* c = connected();
    if (!c) return false;
    xcb_connection_t* raw = c->x->raw();
    const xcb_get_modifier_mapping_cookie_t mapCookie = xcb_get_modifier_mapping(raw);
    const xcb_query_keymap_cookie_t downCookie = xcb_query_keymap(raw);
    XcbPtr<xcb_get_modifier_mapping_reply_t> map(xcb_get_modifier_mapping_reply(raw, mapCookie, nullptr));
    XcbPtr<xcb_query_keymap_reply_t> down(xcb_query_keymap_reply(raw, downCookie, nullptr));
    if (!map || !down) return false;
    std::bitset<256> modifier;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    // Empty slots set bit 0, which does no harm because the loop below starts at kFirstKeycode.
    for (int i = 0, n = xcb_get_modifier_mapping_keycodes_length(map.get()); i < n; ++i) modifier.set(codes[i]);
    for (int kc = kFirstKeycode; kc <= kLastKeycode; ++kc)
        if ((down->keys[kc / 8] & (1u << (kc % 8))) && !modifier[kc]) return true;
    return false;
}

void XTestSyntheticKeys::fake(Connected& c, uint8_t type, uint8_t xKeycode) const {
    // Only presses are noted, and before the request goes out, so that the note exists by the time
    // the press can be seen elsewhere.
    if (type == XCB_KEY_PRESS) PostedKeyLedger::shared().notePosted(xKeycode);
    // xcb only queues the request, so the callers end their batch with roundTrip().
    // XCB_CURRENT_TIME asks for no delay between events.
    xcb_test_fake_input(c.x->raw(), type, xKeycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

void XTestSyntheticKeys::liftHeldModifiers(Connected& c, const Reading& r) const {
    std::bitset<256> lifted;
    for (int row = 0; row < 8; ++row) {
        // Lock keys are left alone because the extra press would toggle them. The row check covers
        // Lock, and isLockSym below covers locks in other rows, such as Num Lock in Mod2.
        if (row == lockRow) continue;
        for (uint8_t kc : r.rows[row]) {
            // A key can be listed in several rows; `lifted` makes sure it is pressed and released
            // once.
            if (!r.down[kc] || lifted[kc] || isLockSym(r.baseSym(kc))) continue;
            lifted.set(kc);
            fake(c, XCB_KEY_PRESS, kc);
            fake(c, XCB_KEY_RELEASE, kc);
        }
    }
}

bool XTestSyntheticKeys::postKey(int evdevCode, const KeyModifiers& modifiers, int count) {
    if (count <= 0) return true;
    // Evdev codes 0 to 247 fit; for example, evdev 30 becomes X key code 38. The check comes
    // before the casts to uint8_t, which would otherwise wrap.
    const int xKeycode = evdevCode + 8;
    if (xKeycode < kFirstKeycode || xKeycode > kLastKeycode) return false;
    Connected* c = connected();
    if (!c) return false;
    const std::optional<Reading> r = readKeyboard(*c);
    if (!r) return false;

    std::vector<uint8_t> held;
    // The order here is the order of pressing. All keys are looked up before anything is posted,
    // so a missing modifier makes the call fail with the keyboard untouched.
    const std::array<std::tuple<bool, int, xkb_keysym_t>, 4> wanted = {{
        {modifiers.ctrl, controlRow, XKB_KEY_Control_L},
        {modifiers.alt, mod1Row, XKB_KEY_Alt_L},
        {modifiers.shift, shiftRow, XKB_KEY_Shift_L},
        {modifiers.super, mod4Row, XKB_KEY_Super_L},
    }};
    for (const auto& [on, row, preferred] : wanted) {
        if (!on) continue;
        const uint8_t kc = r->keyFor(row, preferred);
        if (!kc) return false; // the key alone would do something else
        held.push_back(kc);
    }

    // Must come before the wanted modifiers go down: a Shift the user holds would otherwise join a
    // plain Ctrl shortcut. A modifier that is both held and wanted is lifted and then pressed
    // again.
    liftHeldModifiers(*c, *r);
    for (uint8_t kc : held) fake(*c, XCB_KEY_PRESS, kc);
    // The modifiers stay down across all repetitions, so a count of 3 with Ctrl gives one Ctrl
    // press around three taps.
    for (int i = 0; i < count; ++i) {
        fake(*c, XCB_KEY_PRESS, static_cast<uint8_t>(xKeycode));
        fake(*c, XCB_KEY_RELEASE, static_cast<uint8_t>(xKeycode));
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) fake(*c, XCB_KEY_RELEASE, *it);
    c->x->roundTrip();
    // True means the connection survived the round trip, not that an app acted on the key.
    return !c->x->broken();
}

// A key press that types a character: the key, and the level keys held around it.
struct XTestSyntheticKeys::Stroke {
    uint8_t keycode = 0;
    std::vector<uint8_t> modifierKeys;
};

std::unordered_map<char32_t, XTestSyntheticKeys::Stroke> XTestSyntheticKeys::strokes(const Reading& r) {
    // Each character the keymap has, by the key and level modifiers that type it in the layout in
    // use with the locks as they are (Caps Lock on: "a" takes Shift): fewest modifiers first, then
    // the lowest key.
    std::unordered_map<char32_t, Stroke> found;
    xkb_keymap* keymap = r.keymap.get();
    std::vector<std::pair<xkb_mod_mask_t, std::vector<uint8_t>>> levels; // mask, keys to hold
    // Each bit of `subset` picks one entry of kLevelRows. Subset 3 is Shift with Mod5: with
    // modifier indices 0 and 7 the mask is 0x81, and `keys` holds the two keys to press. A
    // combination is dropped when the keymap lacks the modifier or no key gives it.
    for (unsigned subset = 0; subset < (1u << kLevelRows.size()); ++subset) {
        xkb_mod_mask_t mask = 0;
        std::vector<uint8_t> keys;
        bool usable = true;
        for (size_t i = 0; i < kLevelRows.size() && usable; ++i) {
            if (!(subset & (1u << i))) continue;
            const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, kRowNames[kLevelRows[i]]);
            const uint8_t key = r.levelKey(kLevelRows[i]);
            usable = index != XKB_MOD_INVALID && key != 0;
            if (usable) {
                mask |= xkb_mod_mask_t{1} << index;
                keys.push_back(key);
            }
        }
        if (usable) levels.emplace_back(mask, std::move(keys));
    }
    // Counting order would try subset 3 (two keys) before subset 4 (one key), so the list is
    // sorted by number of keys: 0, 1, 2, 4, 3, 5, 6, 7. The stable sort keeps Shift ahead of AltGr
    // among equals.
    std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    std::unique_ptr<xkb_state, StateUnref> scratch(xkb_state_new(keymap));
    if (!scratch) return found;
    for (const auto& [mask, keys] : levels) {
        // Sets the level keys as pressed, the real locks as locked and the layout in use as the
        // locked layout. Modifiers the user holds are left out because liftHeldModifiers() runs
        // before the strokes are posted.
        xkb_state_update_mask(scratch.get(), mask, 0, r.locked, 0, 0, r.layout);
        for (int kc = kFirstKeycode; kc <= kLastKeycode; ++kc) {
            if (r.isModifierKey(kc)) continue;
            const uint32_t cp = xkb_state_key_get_utf32(scratch.get(), static_cast<xkb_keycode_t>(kc));
            // The first stroke found for a character is kept, so the order of the two loops is
            // what prefers fewer modifiers and then lower key codes. Code point 0 means the key
            // types no character.
            if (cp != 0 && !found.count(cp)) found.emplace(cp, Stroke{static_cast<uint8_t>(kc), keys});
        }
    }
    return found;
}

bool XTestSyntheticKeys::borrowKeys(Connected& c, const Reading& r, const std::vector<char32_t>& missing) {
    xcb_connection_t* raw = c.x->raw();
    const xcb_setup_t* setup = xcb_get_setup(raw);
    const int first = std::max<int>(setup->min_keycode, kFirstKeycode);
    const int last = std::min<int>(setup->max_keycode, kLastKeycode);
    XcbPtr<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        raw, xcb_get_keyboard_mapping(raw, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(last - first + 1)),
        nullptr));
    if (!mapping) return false;
    const int per = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The key's slice of the reply, or an empty span when the reply does not cover it. With first
    // = 8 and 7 symbols per key, key code 9 starts at index 7 and needs a length of at least 14.
    auto symsOf = [&](int kc) {
        const bool there = per > 0 && kc >= first && kc <= last && (kc - first + 1) * per <= length;
        return there ? std::span<const xcb_keysym_t>(syms + (kc - first) * per, static_cast<size_t>(per))
                     : std::span<const xcb_keysym_t>();
    };
    // A key borrowed earlier that someone has changed since is theirs now.
    std::erase_if(borrowed_, [&](const auto& entry) {
        const auto s = symsOf(entry.first);
        return s.empty() || s[0] != entry.second;
    });
    std::vector<uint8_t> spare;
    // Runs downwards, so the highest empty key codes are borrowed first. Keys in the modifier map
    // are passed over even without a symbol, since typing on one would change the modifiers too.
    for (int kc = last; kc >= first; --kc) {
        const auto s = symsOf(kc);
        if (s.empty() || borrowed_.count(static_cast<uint8_t>(kc)) || r.isModifierKey(kc)) continue;
        if (std::all_of(s.begin(), s.end(), [](xcb_keysym_t k) { return k == XCB_NO_SYMBOL; }))
            spare.push_back(static_cast<uint8_t>(kc));
    }
    // A character with a case goes on its key with both cases, as the keymap's letters are, so
    // that Caps Lock treats it like them; others on both levels.
    std::vector<std::array<xcb_keysym_t, 2>> given;
    for (char32_t cp : missing) {
        const xkb_keysym_t sym = xkb_utf32_to_keysym(cp);
        if (sym == XKB_KEY_NoSymbol) continue;
        const xkb_keysym_t lower = xkb_keysym_to_lower(sym);
        const xkb_keysym_t upper = xkb_keysym_to_upper(sym);
        // "É" and "é" both give the pair {é, É}, so they share one key and the second is skipped
        // below. An arrow sign has no case and fills both levels, so Shift makes no difference to
        // it.
        const std::array<xcb_keysym_t, 2> pair = lower != upper ? std::array<xcb_keysym_t, 2>{lower, upper}
                                                                : std::array<xcb_keysym_t, 2>{sym, sym};
        if (std::find(given.begin(), given.end(), pair) != given.end()) continue;
        if (spare.empty()) break;
        const uint8_t kc = spare.front();
        spare.erase(spare.begin());
        xcb_change_keyboard_mapping(raw, 1, kc, 2, pair.data());
        // Remembers the symbol at the first level, the lower-case one for a letter, because the
        // later checks for a change by someone else compare just that one.
        borrowed_[kc] = pair[0];
        given.push_back(pair);
    }
    // False tells typeText that the mapping is unchanged and its first reading still holds. True
    // may still leave some characters without a key.
    if (given.empty()) return false;
    c.x->roundTrip(); // the server has the new mapping before any key comes
    return true;
}

TypingResult XTestSyntheticKeys::typeText(const QString& text) {
    TypingResult result;
    const QList<uint> codePoints = text.toUcs4();
    Connected* c = connected();
    std::optional<Reading> r = c ? readKeyboard(*c) : std::nullopt;
    if (!r) {
        result.notTyped = text;
        return result;
    }
    // A line break is typed with Return, which gives a carriage return.
    auto lookup = [](char32_t cp) { return cp == U'\n' ? U'\r' : cp; };
    std::unordered_map<char32_t, Stroke> found = strokes(*r);
    std::vector<char32_t> missing;
    for (uint cp : codePoints)
        if (!found.count(lookup(cp)) && std::find(missing.begin(), missing.end(), lookup(cp)) == missing.end())
            missing.push_back(lookup(cp));
    // `missing` holds each character once, in order of appearance, so when spare keys run short
    // the earlier ones get them.
    if (!missing.empty() && borrowKeys(*c, *r, missing)) {
        // The keymap with the borrowed keys tells how to type them.
        r = readKeyboard(*c);
        if (!r) {
            result.notTyped = text;
            // Keys are already borrowed at this point, so their return is scheduled although
            // nothing was typed.
            returnTimer_.start();
            return result;
        }
        found = strokes(*r);
    }

    liftHeldModifiers(*c, *r);
    for (uint cp : codePoints) {
        auto stroke = found.find(lookup(cp));
        // The rest of the text is still typed. notTyped collects the skipped characters in order,
        // without marking where they stood.
        if (stroke == found.end()) {
            const char32_t one = cp;
            result.notTyped += QString::fromUcs4(&one, 1);
            continue;
        }
        const auto& [keycode, modifierKeys] = stroke->second;
        // Level keys are pressed and released around every single character, so no modifier
        // carries over to the next one.
        for (uint8_t kc : modifierKeys) fake(*c, XCB_KEY_PRESS, kc);
        fake(*c, XCB_KEY_PRESS, keycode);
        fake(*c, XCB_KEY_RELEASE, keycode);
        for (auto it = modifierKeys.rbegin(); it != modifierKeys.rend(); ++it) fake(*c, XCB_KEY_RELEASE, *it);
        ++result.typed;
    }
    c->x->roundTrip();
    // Starting the timer again replaces a pending return, so keys borrowed by an earlier call stay
    // for the new text as well. 100 typed characters give 1000 + 100 * 2 = 1200 ms; the limit is
    // reached at 14,500.
    if (!borrowed_.empty())
        returnTimer_.start(static_cast<int>(std::min<qsizetype>(kBorrowedKeyHoldMs + result.typed * kBorrowedKeyHoldPerCharacterMs,
                                                                kBorrowedKeyHoldLimitMs)));
    return result;
}

QList<int> XTestSyntheticKeys::keysTyping(const QString& character) {
    QList<int> keys;
    const std::optional<char32_t> wanted = singleCodePoint(character);
    Connected* c = connected();
    if (!wanted || !c) return keys;
    const std::optional<Reading> r = readKeyboard(*c);
    if (!r) return keys;
    xkb_keymap* keymap = r->keymap.get();
    std::optional<xkb_layout_index_t> layout;
    // The layout in use is taken if it is Latin, otherwise the first Latin one: with Russian
    // active and English second, "c" is looked up in the English layout. Without a Latin layout
    // the list is empty.
    if (isLatinLayout(keymap, r->layout)) {
        layout = r->layout;
    } else {
        for (xkb_layout_index_t l = 0; l < xkb_keymap_num_layouts(keymap) && !layout; ++l)
            if (isLatinLayout(keymap, l)) layout = l;
    }
    if (!layout) return keys;
    // Only the unshifted level is compared, so on a usual layout "a" finds its key and "A" finds
    // none. Several keys may match, and all are returned as evdev codes.
    for (int kc = kFirstKeycode; kc <= kLastKeycode; ++kc)
        if (xkb_keysym_to_utf32(symAt(keymap, kc, *layout, 0)) == *wanted) keys.append(kc - 8);
    return keys;
}

QList<int> XTestSyntheticKeys::borrowedKeys() const {
    QList<int> keys;
    // These are X key codes in ascending order, not evdev codes as in keysTyping().
    for (const auto& [kc, sym] : borrowed_) keys.append(kc);
    return keys;
}

void XTestSyntheticKeys::returnBorrowedKeys() {
    returnTimer_.stop();
    // Runs from the timer, the destructor or a direct call. With nothing borrowed it ends here, so
    // destroying an unused object does not open a connection.
    if (borrowed_.empty()) return;
    Connected* c = connected();
    if (c) {
        xcb_connection_t* raw = c->x->raw();
        for (const auto& [kc, sym] : borrowed_) {
            // The mapping is asked for again for each key, since it may have changed since the
            // loan. A failed reply counts as changed, and the key is left as it is.
            XcbPtr<xcb_get_keyboard_mapping_reply_t> mapping(
                xcb_get_keyboard_mapping_reply(raw, xcb_get_keyboard_mapping(raw, kc, 1), nullptr));
            if (!mapping || mapping->keysyms_per_keycode == 0 ||
                xcb_get_keyboard_mapping_keysyms_length(mapping.get()) < 1 ||
                xcb_get_keyboard_mapping_keysyms(mapping.get())[0] != sym)
                continue; // changed by someone else since: theirs now
            const std::array<xcb_keysym_t, 2> none = {XCB_NO_SYMBOL, XCB_NO_SYMBOL};
            xcb_change_keyboard_mapping(raw, 1, kc, 2, none.data());
        }
        c->x->roundTrip();
    }
    borrowed_.clear();
}

} // namespace tocka
