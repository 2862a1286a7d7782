#pragma once
// The app's one registry of system-wide hot keys. Any part of the app registers a combination
// under a string id ("tocka.toggle", "keep-awake.toggle", "window-snapping.layout.<id>")
// together with an action; a press of the combination anywhere runs the action later on the
// main thread. Registering an id again replaces its combination, and registering it without
// one removes it, so owners simply register again whenever their settings change.
//
// Each id gets a number the first time it registers a combination (1, 2, 3 ... in that order);
// the number stays the id's for the life of the process and is what the grabber reports.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QObject>

#include "core/prefs/hot_key_spec.h"
#include "platform/ports/hot_key_grabber.h"

namespace tocka {

class HotKeyCenter : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    struct Registration {
        quint32 number = 0;
        Action action;
    };

    // `grabber` must outlive the centre.
    explicit HotKeyCenter(HotKeyGrabber& grabber, QObject* parent = nullptr);

    // The one centre of the process, over the grabber handed to setGrabberForShared (or the
    // X11 grabber of $DISPLAY), created on first use and never destroyed.
    static HotKeyCenter& shared();
    // Only before the first shared(); the grabber must live as long as the process.
    static void setGrabberForShared(HotKeyGrabber* grabber);

    // The master action (switch the click feedback on or off); the master key's action calls
    // whatever is set here at the moment of the press.
    Action onFire;

    // Removes the id's current combination, then, with a spec, grabs it for `action`. The
    // result says whether the desktop took the combination; when refused the id has none, and
    // the reason is ready to show ("Ctrl+Alt+T is already used by another program.").
    HotKeyResult registerHotKey(const std::string& id, const std::optional<HotKeySpec>& spec, Action action);

    // The action for the master key: holds the centre weakly and calls onFire as it is when
    // pressed (nothing when none is set).
    Action masterAction();

    const std::map<std::string, Registration>& registrations() const { return registrations_; }

    // The grabber's combination for a stored spec; none when its key code names no key here.
    static std::optional<KeyCombination> combinationFor(const HotKeySpec& spec);

private:
    quint32 number(const std::string& id);
    void fire(quint32 number);

    HotKeyGrabber& grabber_;
    std::map<std::string, Registration> registrations_;
    std::map<std::string, quint32> numbers_;
};

} // namespace tocka
