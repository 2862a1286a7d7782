#pragma once
// Which keys are held down right now, asked of the desktop at the moment of the question. The
// hot-key service reports presses only; the shortcuts sheet and voice prompt poll this to learn
// when their combination is let go.

#include <cstdint>
#include <optional>

#include "platform/ports/key_modifiers.h"

namespace tocka {

class HeldKeys {
public:
    virtual ~HeldKeys() = default;
    // The modifiers held now; none when the desktop cannot be asked (then callers treat the
    // combination as let go, so nothing stays open forever). Main thread.
    virtual std::optional<KeyModifiers> modifiers() = 0;
    // Whether the key with that X keycode is down now; none when the desktop cannot be asked.
    virtual std::optional<bool> keyDown(std::uint8_t xKeycode) = 0;
};

} // namespace tocka
