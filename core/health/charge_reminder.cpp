#include "core/health/charge_reminder.h"

namespace tocka {

// The margin arithmetic runs in 128 bits: thresholds edited to the ends of 64 bits compare as
// they read, without overflow.
std::optional<ChargeReminder::Alert> ChargeReminder::update(std::int64_t percent, bool pluggedIn) {
    using Wide = __int128;
    if (pluggedIn) {
        if (Wide(percent) <= Wide(high) - Wide(rearmMargin)) highFired = false;
        lowFired = false;
        if (percent >= high && !highFired) {
            highFired = true;
            return Alert{Alert::Kind::unplug, percent};
        }
        return std::nullopt;
    }
    highFired = false;
    if (Wide(percent) >= Wide(low) + Wide(rearmMargin)) lowFired = false;
    if (percent <= low && !lowFired) {
        lowFired = true;
        return Alert{Alert::Kind::plugIn, percent};
    }
    return std::nullopt;
}

} // namespace tocka
