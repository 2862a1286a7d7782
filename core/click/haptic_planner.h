#pragma once
// Decides for each input event whether the trackpad pulses and when: a short list of pulse
// offsets, honouring the haptic settings, the quiet state, a minimum gap between pulses and the
// "every n-th scroll notch" rule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tocka {

// The eight haptic switches, made from the preferences. Not stored as such.
struct HapticSettings {
    bool enabled = false;
    bool clicks = false;
    bool scroll = true;
    std::int64_t scrollEvery = 1; // pulse on every n-th notch; below 1 counts as 1
    bool flourishes = true;
    bool shortcuts = true;
    bool recording = true;
    bool followQuiet = false;

    bool operator==(const HapticSettings&) const = default;
};

// What happened. Equal when of the same kind and, for scroll, with the same tick count.
struct HapticEvent {
    enum class Kind { scroll, click, doubleClick, longPress, shortcut, recording };

    Kind kind = Kind::click;
    std::int64_t ticks = 0; // scroll only: notches in this event

    static constexpr HapticEvent scroll(std::int64_t ticks) { return {Kind::scroll, ticks}; }
    static constexpr HapticEvent click() { return {Kind::click, 0}; }
    static constexpr HapticEvent doubleClick() { return {Kind::doubleClick, 0}; }
    static constexpr HapticEvent longPress() { return {Kind::longPress, 0}; }
    static constexpr HapticEvent shortcut() { return {Kind::shortcut, 0}; }
    static constexpr HapticEvent recording() { return {Kind::recording, 0}; }

    constexpr bool operator==(const HapticEvent& other) const {
        return kind == other.kind && (kind != Kind::scroll || ticks == other.ticks);
    }
};

// Pulse offsets in seconds from the event, ascending; at most two. A fixed-size value so
// planning never allocates.
struct HapticPulses {
    std::array<double, 2> offsets{};
    std::size_t count = 0;

    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    double operator[](std::size_t i) const { return offsets[i]; }
    const double* begin() const { return offsets.data(); }
    const double* end() const { return offsets.data() + count; }
};

// Owned and mutated by one user (the trackpad haptics service, on its own queue).
struct HapticPlanner {
    // Offset of the second pulse of a double pulse.
    static constexpr double pulseSpacing = 0.09;

    HapticSettings settings;        // replaced as a whole; the other fields survive
    double minimumGap = 0.03;       // seconds between one pattern's last pulse and the next's first
    double lastPulse = -std::numeric_limits<double>::infinity(); // last pulse of the last accepted pattern
    std::int64_t notches = 0;       // scroll notches seen while scroll pulses were possible

    explicit HapticPlanner(const HapticSettings& settings) : settings(settings) {}

    // The pulses for one event at `now` (seconds, monotonic). Allocates nothing.
    HapticPulses plan(const HapticEvent& event, bool quiet, double now);
};

} // namespace tocka
