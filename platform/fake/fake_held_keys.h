#pragma once
// HeldKeys for tests: the test says what is held.

#include <set>

#include "platform/ports/held_keys.h"

namespace tocka {

class FakeHeldKeys final : public HeldKeys {
public:
    std::optional<KeyModifiers> modifiers() override {
        ++polls;
        if (!answers) return std::nullopt;
        return held;
    }
    std::optional<bool> keyDown(std::uint8_t xKeycode) override {
        if (!answers) return std::nullopt;
        return keys.count(xKeycode) > 0;
    }

    KeyModifiers held;
    std::set<std::uint8_t> keys;
    bool answers = true;
    int polls = 0;
};

} // namespace tocka
