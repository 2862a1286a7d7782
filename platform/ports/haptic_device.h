#pragma once
// Pointing devices that can play a short haptic pulse (force feedback). All calls but
// setArrivalHandler come from one thread at a time, the caller's own serial queue.

#include <functional>

#include <QStringList>

#include "platform/ports/availability.h"

namespace tocka {

class HapticDevice {
public:
    virtual ~HapticDevice() = default;

    // Not available, with the reason "no haptic device", when the desktop has none to offer.
    virtual Availability available() const = 0;
    // Closes what was open, opens every capable device again and returns their display names
    // in discovery order (empty when none opened).
    virtual QStringList scan() = 0;
    // One short pulse on every open device, in order, whatever the earlier results. False when
    // any of them failed; true when all played or none is open.
    virtual bool pulseAll() = 0;
    // Called, on any thread, when a new input device appears. Set before the first scan.
    virtual void setArrivalHandler(std::function<void()> handler) = 0;
};

} // namespace tocka
