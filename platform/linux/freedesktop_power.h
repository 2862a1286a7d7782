#pragma once
// Power over the freedesktop services: logind's (or elogind's) Inhibit on the system bus, the
// desktop portal's Inhibit and org.freedesktop.ScreenSaver on the session bus, and the X screen
// saver's Suspend (MIT-SCREEN-SAVER) on a connection of its own.
//
// A hold asks, in parallel, each service that runs (the portal and the screen saver only when
// their name has an owner now, so nothing is started on their account); logind's answer brings
// a file descriptor, kept open as long as the hold lasts. The hold counts as held once logind
// or the portal took it; it is refused when both failed or are missing, with logind's reason.
// Every call has a deadline of 5 s; a service that does not answer by then counts as failed.
// Parts that answer after their hold was released are given back at once.
//
// Ends with the process on its own: logind closes a lock whose descriptor closes, the portal
// and the screen saver drop what a bus name that goes away held, and the X server ends a Suspend
// with the connection that asked for it.

#include <map>
#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QString>

#include "platform/ports/power.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace tocka {

class FreedesktopPower final : public Power {
    Q_OBJECT
public:
    static constexpr int kDeadlineMs = 5000;

    // The machine's system and session buses; `displayName` empty: $DISPLAY.
    explicit FreedesktopPower(QString displayName = {}, QObject* parent = nullptr);
    ~FreedesktopPower() override;

    PowerInhibitId inhibit(PowerInhibition kind, const InhibitRequest& request) override;
    void release(PowerInhibitId id) override;
    PowerHoldState holdState(PowerInhibitId id) const override;

    Availability lidLockAvailable() override;
    void takeLidLock(const InhibitRequest& request, std::function<void(std::optional<QString>)> done) override;
    void releaseLidLock() override;
    bool lidLockHeld() const override { return lidFd_ >= 0; }
    void listInhibitors(std::function<void(std::vector<InhibitorRow>, QString)> done) override;

    // The message of a failed logind call, for the user (a dismissed authorisation prompt:
    // "Cancelled. Nothing was changed.").
    static QString logindFailureText(const QString& errorName, const QString& message);

private:
    struct Hold;
    Q_SLOT void prepareForSleep(bool starting);
    void askLogind(PowerInhibitId id, const InhibitRequest& request);
    void askPortal(PowerInhibitId id, PowerInhibition kind, const InhibitRequest& request);
    void askScreenSaver(PowerInhibitId id, const InhibitRequest& request);
    void suspendXScreenSaver(bool suspend);
    void systemPartAnswered(PowerInhibitId id, bool held, const QString& failure);
    void releaseParts(Hold& hold);
    bool hasOwner(QDBusConnection& bus, const QString& name);

    const QString displayName_;
    QDBusConnection system_;
    QDBusConnection session_;
    std::map<PowerInhibitId, std::unique_ptr<Hold>> holds_;
    PowerInhibitId nextId_ = 1;
    int xSuspends_ = 0;
    void* xConnection_ = nullptr; // xcb_connection_t, opened on the first display hold
    int lidFd_ = -1;
    QDBusServiceWatcher* systemWatcher_ = nullptr;
    QDBusServiceWatcher* sessionWatcher_ = nullptr;
};

} // namespace tocka
