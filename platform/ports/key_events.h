#pragma once
// Raw key presses of the whole session for the shared key tap, listen-only, on the tap's own
// thread. Left and right button presses come through as `click` so that consumers can notice
// that the user clicked away.

#include <functional>

#include <QString>

#include "platform/ports/availability.h"
#include "platform/ports/key_modifiers.h"

namespace tocka {

struct KeyEvent {
    enum class Kind { key, click };

    Kind kind = Kind::key;
    // key only: the evdev key code (X key code minus 8).
    int evdevCode = 0;
    // key only: the text the key produced under the current layout and modifiers, possibly empty.
    QString characters;
    KeyModifiers modifiers;
    bool isRepeat = false;
    // The event came from the server's XTEST device, that is some client posted it. The app's
    // own posted keys are recognised by matching these against what it posted.
    bool synthetic = false;
    // click only: another client held the keyboard when the button went down (secure input on
    // X11: a lock screen or password prompt took the whole keyboard). The key tap reports nothing
    // of such a press.
    bool secureInput = false;

    bool operator==(const KeyEvent&) const = default;
};

class KeyEvents {
public:
    // Called on the tap's own thread; must return quickly and never wait for the main thread.
    using Handler = std::function<void(const KeyEvent&)>;

    virtual ~KeyEvents() = default;

    virtual Availability available() const = 0;
    // Starts the tap and its thread; true when it runs afterwards (also when it already ran,
    // keeping its first handler). Main thread.
    virtual bool start(Handler handler) = 0;
    // Stops the tap and ends its thread before returning. Main thread.
    virtual void stop() = 0;
    virtual bool running() const = 0;
    // A password field has the keyboard focus, or another client holds a keyboard grab.
    // Cheap and callable from any thread: it answers from state kept current elsewhere.
    virtual bool secureInputActive() const = 0;
};

} // namespace tocka
