#pragma once
// One-off questions about what the X server offers, each on a short-lived connection of its
// own (the long-lived connections of the taps keep their own answers).

#include <QString>

#include "platform/ports/availability.h"

namespace tocka::X11Capabilities {

// Whether the display (`displayName`, or $DISPLAY when empty) has the XTEST extension, which
// posting synthetic key and button events needs. Not available, with the reason, when the
// display cannot be reached or lacks XTEST. Blocks for one round trip.
Availability xtest(const QString& displayName = {});

} // namespace tocka::X11Capabilities
