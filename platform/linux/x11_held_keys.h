#pragma once
// HeldKeys of an X11 desktop: the modifiers from the pointer's modifier mask (QueryPointer) and
// single keys from the keyboard's key map (QueryKeymap), each one round trip on a private
// connection opened at the first question. When the display cannot be reached every answer is
// none.

#include <memory>

#include <QString>

#include "platform/ports/held_keys.h"

namespace tocka {

class X11Connection;

class X11HeldKeys final : public HeldKeys {
public:
    // `displayName` empty: $DISPLAY.
    explicit X11HeldKeys(QString displayName = {});
    ~X11HeldKeys() override;

    std::optional<KeyModifiers> modifiers() override;
    std::optional<bool> keyDown(std::uint8_t xKeycode) override;

private:
    X11Connection* connection();

    const QString displayName_;
    std::unique_ptr<X11Connection> x_;
    bool failed_ = false;
};

} // namespace tocka
