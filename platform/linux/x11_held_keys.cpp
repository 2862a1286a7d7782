/*
 * Answers which modifiers or which single key are held, by asking the X server at each call over a
 * connection that is opened on first use.
 */
#include "platform/linux/x11_held_keys.h"

#include <cstdlib>

#include <xcb/xcb.h>

#include "core/foundation/log.h"
#include "platform/linux/x11_connection.h"

namespace tocka {

X11HeldKeys::X11HeldKeys(QString displayName) : displayName_(std::move(displayName)) {}
X11HeldKeys::~X11HeldKeys() = default;

// A lost connection is opened again at the next question, but a failed opening is final: failed_
// stops further attempts, and the message is logged once.
X11Connection* X11HeldKeys::connection() {
    if (x_ && x_->broken()) x_.reset();
    if (!x_ && !failed_) {
        X11Connection::OpenResult opened = X11Connection::open(displayName_);
        if (!opened.connection) {
            failed_ = true;
            logLine("cannot read the held keys: " + opened.error.toStdString());
            return nullptr;
        }
        x_ = std::move(opened.connection);
    }
    return x_.get();
}

std::optional<KeyModifiers> X11HeldKeys::modifiers() {
    X11Connection* x = connection();
    if (!x) return std::nullopt;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(x->raw(), xcb_query_pointer(x->raw(), x->root()), nullptr);
    if (!reply) return std::nullopt;
    const KeyModifiers held = KeyCodes::modifiersFromX11(reply->mask);
    std::free(reply);
    return held;
}

std::optional<bool> X11HeldKeys::keyDown(std::uint8_t xKeycode) {
    X11Connection* x = connection();
    if (!x) return std::nullopt;
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(x->raw(), xcb_query_keymap(x->raw()), nullptr);
    if (!reply) return std::nullopt;
    // The key map has one bit for each of 256 keycodes in 32 bytes, so any 8-bit code is in range.
    // Keycode 38 is bit 6 of byte 4.
    const bool down = (reply->keys[xKeycode / 8] >> (xKeycode % 8)) & 1;
    std::free(reply);
    return down;
}

} // namespace tocka
