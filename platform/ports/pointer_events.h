#pragma once
// Raw mouse button, drag and scroll events of the whole session, listen-only: the events are
// never changed or delayed. Pointer moves without a held button are never delivered.

#include <cstdint>
#include <functional>

#include "platform/ports/availability.h"

namespace tocka {

struct PointerEvent {
    enum class Kind { press, release, drag, scroll };

    Kind kind = Kind::press;
    // 0 left, 1 right, 2 middle, 3 and up further buttons. 0 for scroll events.
    int button = 0;
    // Pointer position in desktop points, origin at the top-left corner of the desktop.
    double x = 0;
    double y = 0;
    // Presses in a row within the desktop's double-click interval and distance: 1 for a single
    // press, 2 for the second press of a double click, and so on. Releases carry the count of
    // their press; drags and scrolls carry 0.
    int clickState = 0;
    // Scroll only. A continuous device (touchpad) scrolls in points, a wheel in lines.
    bool continuous = false;
    // Axis 1 is vertical (positive: away from the user, "up"), axis 2 horizontal (positive: left).
    std::int64_t lineDeltaAxis1 = 0;
    std::int64_t lineDeltaAxis2 = 0;
    double pointDeltaAxis1 = 0;
    double pointDeltaAxis2 = 0;
    // The event belongs to the coasting after a flick rather than to the fingers' movement.
    bool momentum = false;

    bool operator==(const PointerEvent&) const = default;
};

class PointerEvents {
public:
    // Called on the tap's own thread, one event at a time, in the order the server sent them.
    // Must return quickly and never wait for the main thread.
    using Handler = std::function<void(const PointerEvent&)>;

    virtual ~PointerEvents() = default;

    // Whether the desktop can deliver these events at all (for example XInput 2.2 present).
    virtual Availability available() const = 0;
    // Starts the tap and its thread. True when it runs afterwards; when it already ran, returns
    // true and keeps the handler it was started with. Main thread.
    virtual bool start(Handler handler) = 0;
    // Stops the tap and ends its thread before returning; nothing when it is not running.
    // Main thread. start() may be called again afterwards.
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

} // namespace tocka
