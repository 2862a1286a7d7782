#pragma once
// The app's one registry of system-wide hot keys. Any part of the app registers a combination
// under a string id ("tocka.toggle", "keep-awake.toggle", "window-snapping.layout.<id>")
// together with an action; a press of the combination anywhere runs the action later on the
// main thread. Registering an id again replaces its combination, and registering it without
// one removes it, so owners simply register again whenever their settings change.
//
// Each id gets a number the first time it registers a combination (1, 2, 3 ... in that order);
// the number stays the id's for the life of the process and is what the grabber reports.
//
// Registering an id again with the combination it already holds keeps the grab as it is and
// only takes the new action (owners re-register on every settings change, many times a second
// while a slider moves). A combination another of tocka's ids holds is refused here, without
// asking the desktop. Each id's last outcome is kept, so a settings pane can show a refusal
// under its recorder. Main thread only.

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
        KeyCombination combination; // what the grabber holds for the id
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
    // the reason is ready to show ("Ctrl+Alt+T is already used by another program."). When the
    // id already holds this combination, only the action is replaced.
    HotKeyResult registerHotKey(const std::string& id, const std::optional<HotKeySpec>& spec, Action action);

    // The outcome of the id's last registration with a spec: accepted, or refused with its
    // reason. None when the id never registered a spec or its last registration removed it.
    std::optional<HotKeyResult> lastResult(const std::string& id) const;

    // The action for the master key: holds the centre weakly and calls onFire as it is when
    // pressed (nothing when none is set).
    Action masterAction();

    const std::map<std::string, Registration>& registrations() const { return registrations_; }

    // The grabber's combination for a stored spec; none when its key code names no key here.
    static std::optional<KeyCombination> combinationFor(const HotKeySpec& spec);

signals:
    // lastResult(id) changed: another outcome, or none any more.
    void resultChanged(const QString& id);

private:
    quint32 number(const std::string& id);
    void fire(quint32 number);
    HotKeyResult refusalFor(const std::string& id, const HotKeySpec& spec,
                            const std::optional<KeyCombination>& combination) const;
    void setResult(const std::string& id, std::optional<HotKeyResult> result);

    HotKeyGrabber& grabber_;
    std::map<std::string, Registration> registrations_;
    std::map<std::string, quint32> numbers_;
    std::map<std::string, HotKeyResult> results_;
};

} // namespace tocka
