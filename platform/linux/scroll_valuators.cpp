/*
 * Converts wheel button presses and valuator changes into scroll events, using a table of each
 * device's scroll axes. setDevice() fills the table, and both conversions look the device up in
 * it. The button path yields nothing for a direction the device covers with valuators, which
 * leaves that direction to the valuator path.
 */
#include "platform/linux/scroll_valuators.h"

#include <algorithm>
#include <cmath>

namespace tocka {

void ScrollValuators::setDevice(int deviceId, std::span<const Axis> axes) {
    // The old entry goes first, so an id appears at most once and a device left without usable
    // axes disappears from the table.
    std::erase_if(devices_, [deviceId](const Device& d) { return d.id == deviceId; });
    Device device{deviceId, {}};
    // fromValuators() divides by the increment, so zero, infinite and NaN values must not get in.
    for (const Axis& a : axes)
        if (a.increment != 0 && std::isfinite(a.increment)) device.axes.push_back(a);
    if (!device.axes.empty()) devices_.push_back(std::move(device));
}

void ScrollValuators::clear() { devices_.clear(); }

const ScrollValuators::Device* ScrollValuators::find(int deviceId) const {
    for (const Device& d : devices_)
        if (d.id == deviceId) return &d;
    return nullptr;
}

bool ScrollValuators::scrollsWithValuators(int deviceId, bool vertical) const {
    const Device* d = find(deviceId);
    if (!d) return false;
    return std::any_of(d->axes.begin(), d->axes.end(), [vertical](const Axis& a) { return a.vertical == vertical; });
}

std::optional<PointerEvent> ScrollValuators::fromButtonPress(int deviceId, int button, bool emulated) const {
    if (!isScrollButton(button) || emulated) return std::nullopt;
    const bool vertical = button <= 5;
    // Checked per direction: a device with only a vertical valuator still scrolls sideways through
    // buttons 6 and 7.
    if (scrollsWithValuators(deviceId, vertical)) return std::nullopt;
    PointerEvent e;
    e.kind = PointerEvent::Kind::scroll;
    switch (button) {
    case 4: e.lineDeltaAxis1 = 1; break;  // up
    case 5: e.lineDeltaAxis1 = -1; break; // down
    case 6: e.lineDeltaAxis2 = 1; break;  // left
    default: e.lineDeltaAxis2 = -1; break; // 7, right
    }
    return e;
}

std::optional<PointerEvent> ScrollValuators::fromValuators(int deviceId, std::span<const ValuatorValue> values) const {
    const Device* d = find(deviceId);
    if (!d) return std::nullopt;
    double vertical = 0;
    double horizontal = 0;
    for (const ValuatorValue& v : values) {
        if (v.value == 0 || !std::isfinite(v.value)) continue;
        for (const Axis& a : d->axes) {
            if (a.valuator != v.valuator) continue;
            // Notches downwards (or rightwards); the sign of the increment turns inverted axes round.
            const double notches = v.value / a.increment;
            (a.vertical ? vertical : horizontal) += notches;
        }
    }
    if (vertical == 0 && horizontal == 0) return std::nullopt;
    PointerEvent e;
    e.kind = PointerEvent::Kind::scroll;
    e.continuous = true;
    // With an increment of 120, a change of 240 is 2 notches down and gives -72 points; an
    // increment of -120 gives +72.
    e.pointDeltaAxis1 = -vertical * kPointsPerLine;
    e.pointDeltaAxis2 = -horizontal * kPointsPerLine;
    return e;
}

} // namespace tocka
