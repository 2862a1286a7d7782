#pragma once
// Keeping the machine awake, and holding the lid switch.
//
// A hold asks every holder service the desktop runs and counts as held once the one that keeps
// the machine from sleeping took it: logind (or elogind) Inhibit("idle", ...) and, where it runs,
// the desktop portal's Inhibit (Suspend, plus Idle for the display kind). The display kind also
// asks org.freedesktop.ScreenSaver where it runs and suspends the X screen saver on the hold's
// own X connection. Each part ends with tocka's process on its own (a closed descriptor, a bus
// name gone, a closed connection), so no hold outlives tocka, even after a crash.
//
// Every call returns at once; outcomes arrive later on the main thread. Services that hang are
// given up after a deadline (the reason says so). Main thread only.

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "core/keep_awake/lid_closed_command.h"
#include "platform/ports/availability.h"

namespace tocka {

enum class PowerInhibition {
    displaySleep, // the screen stays on (and the machine with it)
    systemSleep,  // the machine does not idle-sleep; the screen may blank
};

using PowerInhibitId = quint32;

struct PowerHoldState {
    enum class Kind { pending, held, refused };
    Kind kind = Kind::pending;
    QString reason; // why it is not held, when refused
    bool operator==(const PowerHoldState&) const = default;
};

class Power : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Power() override = default;

    // Asks for a hold of `kind`; `request` says what, who and why (logind's terms; the portal
    // and the screen saver take its `why`). The id is new and never 0; its state is pending
    // until holdChanged says otherwise.
    virtual PowerInhibitId inhibit(PowerInhibition kind, const InhibitRequest& request) = 0;
    // Releases every part of the hold; unknown ids are ignored.
    virtual void release(PowerInhibitId id) = 0;
    // The state of a hold; refused for unknown ids.
    virtual PowerHoldState holdState(PowerInhibitId id) const = 0;

    // Whether logind (or elogind) can take the lid-closed lock here; otherwise why not.
    virtual Availability lidLockAvailable() = 0;
    // Takes logind's block lock of `request` and keeps its descriptor until releaseLidLock or
    // the end of the process. `done` gets none when held, else the ready message (a cancelled
    // authorisation prompt: "Cancelled. Nothing was changed.").
    virtual void takeLidLock(const InhibitRequest& request, std::function<void(std::optional<QString> failure)> done) = 0;
    virtual void releaseLidLock() = 0;
    virtual bool lidLockHeld() const = 0;
    // logind's list of locks; `done` gets the rows, or an error text.
    virtual void listInhibitors(std::function<void(std::vector<InhibitorRow> rows, QString error)> done) = 0;

signals:
    // A hold's state changed.
    void holdChanged(PowerInhibitId id);
    // A holder service appeared on a bus (worth asking again after a refusal).
    void holderServiceAppeared();
    // The machine woke from suspend (timers may have stood still).
    void resumed();
};

} // namespace tocka
