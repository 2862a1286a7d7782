#pragma once
// The X server's core keyboard as libxkbcommon sees it: its keymap and its current state
// (modifiers, layout group), kept current from the XKB events of one connection, so that a key
// code can be turned into the text it types right now. Layout switches, setxkbmap and xmodmap
// arrive as XKB notifications and are followed; until the next one the last keymap stays.
//
// Used by one thread at a time (the thread that reads the connection's events).

#include <cstdint>
#include <memory>

#include <QString>

#include <xcb/xcb.h>

#include "core/keys/key_codes.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace tocka {

class X11Connection;

class XkbKeyboard {
public:
    XkbKeyboard();
    ~XkbKeyboard();
    XkbKeyboard(const XkbKeyboard&) = delete;
    XkbKeyboard& operator=(const XkbKeyboard&) = delete;

    // Sets XKB up on the connection, reads the core keyboard's keymap and state and selects the
    // notifications that keep them current. False when the server has no usable XKB; the
    // keyboard then keeps nothing of an earlier connection.
    bool attach(X11Connection& connection);

    // Follows an XKB notification of the attached connection; false for any other event.
    bool handleEvent(const xcb_generic_event_t* event);

    // The text the key types under the current modifiers and layout (empty for keys that type
    // nothing: arrows, function keys, dead keys), cut to its first `maxUnits` UTF-16 units.
    QString text(uint32_t xKeycode, int maxUnits) const;
    // A modifier or lock key (Shift, Ctrl, Alt, Super, AltGr, Caps Lock, Num Lock, ...) under the
    // current layout: pressing it alone types nothing and changes the state.
    bool isModifierKey(uint32_t xKeycode) const;
    // The modifiers held (or locked) now.
    KeyModifiers modifiers() const;

private:
    bool loadKeymap();
    bool selectEvents();

    X11Connection* x_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    int32_t deviceID_ = -1;
    uint8_t baseEvent_ = 0;
    // Modifier indices of the current keymap; XKB_MOD_INVALID when it lacks one.
    uint32_t shiftIndex_ = 0;
    uint32_t ctrlIndex_ = 0;
    uint32_t altIndex_ = 0;
    uint32_t superIndex_ = 0;
};

} // namespace tocka
