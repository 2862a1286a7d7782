#pragma once
// Turns what XInput 2 reports about scrolling into scroll events.
//
// A device scrolls in one of two ways. A classic wheel posts the legacy buttons 4 and 5
// (vertical) and 6 and 7 (horizontal), one press per notch: a line delta of ±1. A device with
// smooth-scroll valuators (every device under the libinput driver, touchpads, high-resolution
// wheels) reports the distance on a scroll valuator instead: a continuous point delta, where
// one "increment" of the valuator (one notch of a wheel) is one line of kPointsPerLine points.
// For such a device the server also makes up legacy button presses from the valuator for old
// clients; those are dropped here, so a notch is never counted twice.
//
// Directions follow PointerEvent: axis 1 positive is up (away from the user), axis 2 positive
// is left. The valuators grow downwards and rightwards, like buttons 5 and 7.
//
// Pure: no X calls. The device table changes only when devices come and go; lookups and the
// conversions allocate nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/ports/pointer_events.h"

namespace tocka {

class ScrollValuators {
public:
    // One notch of a wheel, as points of continuous scrolling. Equal to the default points per
    // scroll tick, so a wheel that reports through valuators ticks once per notch, as a classic
    // wheel does.
    static constexpr double kPointsPerLine = 36;

    struct Axis {
        int valuator = 0;      // valuator number on its device
        bool vertical = true;  // else horizontal
        double increment = 0;  // valuator change of one notch; may be negative (inverted axis)

        bool operator==(const Axis&) const = default;
    };

    struct ValuatorValue {
        int valuator = 0;
        double value = 0; // the change this event reports
    };

    // Replaces what is known about one device (a slave device id); an empty list forgets it.
    // Axes with an increment of 0 cannot be scaled and are left out.
    void setDevice(int deviceId, std::span<const Axis> axes);
    void clear();
    // Whether any known device scrolls with valuators.
    bool empty() const { return devices_.empty(); }
    bool scrollsWithValuators(int deviceId, bool vertical) const;

    // A legacy button press (X button number) as a scroll event, or none: not a scroll button,
    // a press the server made up (`emulated`), or one from a device that scrolls that axis with
    // valuators. Releases of scroll buttons never scroll; do not pass them.
    std::optional<PointerEvent> fromButtonPress(int deviceId, int button, bool emulated) const;

    // The scroll valuators among the changes of one raw motion event, as a continuous scroll
    // event; none when no change is on a scroll axis of that device or all of them are zero.
    std::optional<PointerEvent> fromValuators(int deviceId, std::span<const ValuatorValue> values) const;

    // Whether an X button number is a scroll button (4 to 7).
    static bool isScrollButton(int button) { return button >= 4 && button <= 7; }

private:
    struct Device {
        int id = 0;
        std::vector<Axis> axes;
    };
    const Device* find(int deviceId) const;

    std::vector<Device> devices_;
};

} // namespace tocka
