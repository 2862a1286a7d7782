#pragma once
// The modifier keys the app cares about, by role. Stored hot keys keep their own bit format;
// converting to and from it happens above the ports.

namespace tocka {

struct KeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    bool none() const { return !ctrl && !alt && !shift && !super; }
    bool operator==(const KeyModifiers&) const = default;
};

} // namespace tocka
