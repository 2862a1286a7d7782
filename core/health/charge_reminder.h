#pragma once
// When to tell the user to unplug (the charge reached the upper threshold on power) or to plug in
// (it fell to the lower threshold on battery): once per crossing, re-armed only after the charge
// moved back past the threshold by the margin, so a charge hovering at a threshold stays quiet.

#include <cstdint>
#include <optional>

namespace tocka {

struct ChargeReminder {
    std::int64_t high = 80;
    std::int64_t low = 20;
    std::int64_t rearmMargin = 3;
    bool highFired = false;
    bool lowFired = false;

    bool operator==(const ChargeReminder&) const = default;

    static ChargeReminder make(std::int64_t high, std::int64_t low) { return {high, low, 3, false, false}; }

    struct Alert {
        enum class Kind { unplug, plugIn } kind;
        std::int64_t percent;
        bool operator==(const Alert&) const = default;
    };

    // Thresholds of any size are taken (edited settings): nothing overflows.
    std::optional<Alert> update(std::int64_t percent, bool pluggedIn);
};

} // namespace tocka
