#pragma once
// Whether the desktop's accessibility bus is there: at-spi2-core's "org.a11y.Bus" on the session
// bus, running or ready to be started. Through it tocka learns that a password field has the
// keyboard focus. Asks the session bus (at most kTimeoutMs for each of two calls). Main thread.

#include "platform/ports/availability.h"

namespace tocka::AccessibilityBus {

constexpr int kTimeoutMs = 500;

Availability check();
// Whether the desktop's accessibility is switched on (org.a11y.Status IsEnabled), so apps put
// their windows and menus in the accessibility tree. The reason says how to switch it on.
Availability enabled();

} // namespace tocka::AccessibilityBus
