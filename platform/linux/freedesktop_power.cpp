/*
 * Keeps the computer or its display awake by asking several services at once and joining their
 * answers into one hold. inhibit() returns an id immediately; the replies come later through the
 * event loop, look the hold up by that id and store what has to be given back. logind and the
 * portal decide whether the hold counts as held or refused, while the screen saver service and the
 * X server are extra help for display sleep. Releasing a hold removes it from holds_, which is how
 * a late reply learns that it must undo its own grant. The lid lock is a separate logind
 * descriptor with its own take and release, outside holds_.
 */
#include "platform/linux/freedesktop_power.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include "core/foundation/log.h"

namespace tocka {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
// Bits of the portal's Inhibit flags, so they can be combined: display sleep sends 4 | 8 = 12,
// system sleep sends 4.
constexpr quint32 kPortalSuspend = 4;
constexpr quint32 kPortalIdle = 8;

QDBusMessage logindCall(const QString& method) {
    return QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, method);
}

QDBusMessage inhibitMessage(const InhibitRequest& r) {
    QDBusMessage m = logindCall(QStringLiteral("Inhibit"));
    m << QString::fromStdString(r.what) << QString::fromStdString(r.who) << QString::fromStdString(r.why)
      << QString::fromStdString(r.mode);
    // Lets the system ask the user for permission instead of refusing outright. The question has
    // to be answered before the call's own timeout runs out.
    m.setInteractiveAuthorizationAllowed(true);
    return m;
}

// The descriptor of a logind lock reply, duplicated for keeping; -1 with `failure` set otherwise.
int powerLockFd(const QDBusMessage& reply, QString* failure) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
        *failure = FreedesktopPower::logindFailureText(reply.errorName(), reply.errorMessage());
        return -1;
    }
    // A reply of another type would give an invalid descriptor or an empty argument list, so the
    // signature is checked before first() is used.
    if (reply.signature() != QLatin1String("h") || reply.arguments().isEmpty()) {
        *failure = QStringLiteral("logind answered without a lock.");
        return -1;
    }
    const QDBusUnixFileDescriptor fd = reply.arguments().first().value<QDBusUnixFileDescriptor>();
    // The descriptor in the reply is closed together with the reply object, and logind ends a lock
    // when its last descriptor closes, so a duplicate is kept. Close-on-exec stops a started
    // program from inheriting the lock and holding it after release; the 3 keeps the duplicate off
    // standard input, output and error.
    const int kept = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
    if (kept < 0) *failure = QStringLiteral("logind answered without a lock.");
    return kept;
}

} // namespace

// What one inhibit() call has obtained so far. A part still at its empty value was either not
// granted or not answered yet, and releaseParts() skips it.
struct FreedesktopPower::Hold {
    PowerInhibition kind = PowerInhibition::systemSleep;
    PowerHoldState state;
    int logindFd = -1;
    QString portalHandle;
    std::optional<quint32> screenSaverCookie;
    // True while this hold is counted in xSuspends_, so that it gives back its count exactly once.
    bool xSuspended = false;
    // Answers still to come from logind and the portal, 1 or 2 at the start. The screen saver and
    // the X server are not counted.
    int systemPartsWaiting = 0;
    // The first refusal to arrive, shown only when no counted part grants the hold.
    QString firstFailure;
};

// Turns a D-Bus error into a sentence for the user. The known cases come first, then the service's
// own message, and the bare error name only when that message is empty.
QString FreedesktopPower::logindFailureText(const QString& errorName, const QString& message) {
    if (errorName.contains(QLatin1String("Cancel")) || message.contains(QLatin1String("dismissed")))
        return QStringLiteral("Cancelled. Nothing was changed.");
    // The 5 seconds are written into the text, not computed from kDeadlineMs, so the two have to
    // be changed together.
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("logind did not answer within 5 seconds.");
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("logind is not running here.");
    if (!message.isEmpty()) return message;
    return QStringLiteral("logind refused: ") + errorName;
}

FreedesktopPower::FreedesktopPower(QString displayName, QObject* parent)
    : Power(parent), displayName_(std::move(displayName)), system_(QDBusConnection::systemBus()),
      session_(QDBusConnection::sessionBus()) {
    if (system_.isConnected()) {
        systemWatcher_ = new QDBusServiceWatcher(kLogindService, system_, QDBusServiceWatcher::WatchForRegistration, this);
        connect(systemWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &Power::holderServiceAppeared);
        // This connection is made by name at run time: prepareForSleep has to stay a slot taking
        // one bool, or the connection fails without a compile error.
        system_.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
    }
    if (session_.isConnected()) {
        sessionWatcher_ = new QDBusServiceWatcher(this);
        sessionWatcher_->setConnection(session_);
        sessionWatcher_->setWatchMode(QDBusServiceWatcher::WatchForRegistration);
        sessionWatcher_->addWatchedService(kPortalService);
        sessionWatcher_->addWatchedService(kScreenSaverService);
        connect(sessionWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &Power::holderServiceAppeared);
    }
}

// The holds go first because giving back an X suspension still needs xConnection_. Closing the
// connection before that would leave releaseParts() with a dangling pointer.
FreedesktopPower::~FreedesktopPower() {
    for (auto& [id, hold] : holds_) releaseParts(*hold);
    releaseLidLock();
    if (xConnection_) xcb_disconnect(static_cast<xcb_connection_t*>(xConnection_));
}

// logind sends true before the computer sleeps and false after it wakes; only waking is passed on.
void FreedesktopPower::prepareForSleep(bool starting) {
    if (!starting) emit resumed();
}

// Blocks for the bus's answer, and a failed question counts as no owner. A service that could be
// started but isn't running has no owner either.
bool FreedesktopPower::hasOwner(QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(name).value();
}

PowerInhibitId FreedesktopPower::inhibit(PowerInhibition kind, const InhibitRequest& request) {
    const PowerInhibitId id = nextId_++;
    auto hold = std::make_unique<Hold>();
    hold->kind = kind;
    Hold& h = *hold;
    holds_[id] = std::move(hold);

    // The count has to be complete before an answer is handled: with logind alone counted, its
    // refusal would bring the count to 0 and report the hold as refused while the portal could
    // still grant it.
    h.systemPartsWaiting = 1; // logind is always asked
    const bool portal = hasOwner(session_, kPortalService);
    if (portal) ++h.systemPartsWaiting;
    askLogind(id, request);
    if (portal) askPortal(id, kind, request);
    if (kind == PowerInhibition::displaySleep) {
        if (hasOwner(session_, kScreenSaverService)) askScreenSaver(id, request);
        suspendXScreenSaver(true);
        // Set even when no X connection could be made, because suspendXScreenSaver(true) has
        // raised its count in that case too.
        h.xSuspended = true;
    }
    return id;
}

void FreedesktopPower::askLogind(PowerInhibitId id, const InhibitRequest& request) {
    if (!system_.isConnected()) {
        // Queued, not called directly, so that holdChanged can't be emitted before inhibit() has
        // returned the id to its caller.
        QMetaObject::invokeMethod(
            this, [this, id] { systemPartAnswered(id, false, QStringLiteral("The system bus is not reachable.")); },
            Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(inhibitMessage(request), kDeadlineMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, watcher] {
        watcher->deleteLater();
        QString failure;
        const int fd = powerLockFd(watcher->reply(), &failure);
        const auto it = holds_.find(id);
        if (it == holds_.end()) {
            // With the hold gone nobody else would close this descriptor, and the lock would last
            // as long as the process.
            if (fd >= 0) ::close(fd); // released meanwhile
            return;
        }
        it->second->logindFd = fd;
        systemPartAnswered(id, fd >= 0, failure);
    });
}

// Asks the portal for the same hold. The object path in its reply names the request, and calling
// Close on that path ends the inhibition, so the path is what the hold keeps.
void FreedesktopPower::askPortal(PowerInhibitId id, PowerInhibition kind, const InhibitRequest& request) {
    QDBusMessage m = QDBusMessage::createMethodCall(kPortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                    QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                    QStringLiteral("Inhibit"));
    QVariantMap options;
    options.insert(QStringLiteral("reason"), QString::fromStdString(request.why));
    m << QString() << quint32(kind == PowerInhibition::displaySleep ? kPortalSuspend | kPortalIdle : kPortalSuspend)
      << options;
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(m, kDeadlineMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        const bool ok = reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("o");
        const QString handle = ok ? reply.arguments().first().value<QDBusObjectPath>().path() : QString();
        const auto it = holds_.find(id);
        if (it == holds_.end()) {
            // The hold was released before the portal answered, so the request just granted is
            // closed here.
            if (ok)
                session_.call(QDBusMessage::createMethodCall(kPortalService, handle,
                                                             QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Close")),
                              QDBus::NoBlock);
            return;
        }
        it->second->portalHandle = handle;
        systemPartAnswered(id, ok, ok ? QString() : QStringLiteral("The desktop portal refused: ") + reply.errorMessage());
    });
}

// Runs beside the counted parts: a failure is logged and leaves the hold's state alone, and a
// granted cookie doesn't make the hold held.
void FreedesktopPower::askScreenSaver(PowerInhibitId id, const InhibitRequest& request) {
    QDBusMessage m = QDBusMessage::createMethodCall(kScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                    kScreenSaverService, QStringLiteral("Inhibit"));
    m << QString::fromStdString(request.who) << QString::fromStdString(request.why);
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(m, kDeadlineMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u")) {
            logLine("screen saver inhibit failed: " + reply.errorMessage().toStdString());
            return;
        }
        const quint32 cookie = reply.arguments().first().toUInt();
        const auto it = holds_.find(id);
        // Released while the call was on its way: the cookie is handed back at once, since no hold
        // is left to keep it.
        if (it == holds_.end()) {
            QDBusMessage un = QDBusMessage::createMethodCall(kScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                             kScreenSaverService, QStringLiteral("UnInhibit"));
            un << cookie;
            session_.call(un, QDBus::NoBlock);
            return;
        }
        it->second->screenSaverCookie = cookie;
    });
}

// Counts the display holds so that the X server hears only the first suspend and the last resume.
// Two holds take xSuspends_ from 0 to 1, which sends the request, then to 2, which doesn't;
// releasing them goes to 1 silently and to 0 with the resume.
void FreedesktopPower::suspendXScreenSaver(bool suspend) {
    if (suspend) {
        if (xSuspends_++ > 0) return;
        if (!xConnection_) {
            const QByteArray name = displayName_.toLocal8Bit();
            // A null name makes xcb take the display from the DISPLAY variable. xcb_connect
            // returns an object even on failure, so the error is asked for separately and the
            // object still has to be disconnected.
            xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
            if (xcb_connection_has_error(c)) {
                xcb_disconnect(c);
                logLine("the X screen saver cannot be suspended: no X connection");
                return;
            }
            // Kept open for later holds, and needed meanwhile: the X server drops a client's
            // suspension when its connection closes.
            xConnection_ = c;
        }
    } else {
        if (xSuspends_ == 0 || --xSuspends_ > 0) return;
    }
    auto* c = static_cast<xcb_connection_t*>(xConnection_);
    if (!c) return;
    xcb_screensaver_suspend(c, suspend ? 1 : 0);
    // xcb only buffers the request; without the flush it could stay unsent for as long as nothing
    // else uses this connection.
    xcb_flush(c);
}

// Joins the answers of logind and the portal: one grant is enough, and a refusal is reported only
// when the last answer is in. If logind refuses first, the count goes from 2 to 1 and the reason
// is stored silently; a grant from the portal then makes the hold held. In the other order the
// late refusal changes nothing.
void FreedesktopPower::systemPartAnswered(PowerInhibitId id, bool held, const QString& failure) {
    const auto it = holds_.find(id);
    if (it == holds_.end()) return;
    Hold& h = *it->second;
    --h.systemPartsWaiting;
    if (!held && h.firstFailure.isEmpty()) h.firstFailure = failure;
    if (h.state.kind == PowerHoldState::Kind::held) return;
    if (held) {
        h.state = {PowerHoldState::Kind::held, {}};
        // Emitted last, with h not touched afterwards, because a slot may call release(id) and
        // destroy the hold.
        emit holdChanged(id);
        return;
    }
    if (h.systemPartsWaiting > 0) return;
    h.state = {PowerHoldState::Kind::refused, h.firstFailure};
    emit holdChanged(id);
}

// Gives back whatever the hold has and resets each part, so a second call does nothing. The bus
// calls don't wait for a reply, which keeps release and destruction from hanging on a slow
// service.
void FreedesktopPower::releaseParts(Hold& h) {
    if (h.logindFd >= 0) {
        ::close(h.logindFd);
        h.logindFd = -1;
    }
    if (!h.portalHandle.isEmpty()) {
        session_.call(QDBusMessage::createMethodCall(kPortalService, h.portalHandle,
                                                     QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Close")),
                      QDBus::NoBlock);
        h.portalHandle.clear();
    }
    if (h.screenSaverCookie) {
        QDBusMessage un = QDBusMessage::createMethodCall(kScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                         kScreenSaverService, QStringLiteral("UnInhibit"));
        un << *h.screenSaverCookie;
        session_.call(un, QDBus::NoBlock);
        h.screenSaverCookie.reset();
    }
    if (h.xSuspended) {
        suspendXScreenSaver(false);
        h.xSuspended = false;
    }
}

void FreedesktopPower::release(PowerInhibitId id) {
    const auto it = holds_.find(id);
    if (it == holds_.end()) return;
    releaseParts(*it->second);
    // From here on, replies still under way find no hold under this id and undo their own grants.
    holds_.erase(it);
}

PowerHoldState FreedesktopPower::holdState(PowerInhibitId id) const {
    const auto it = holds_.find(id);
    // An unknown or already released id reads as refused, so callers need no separate check.
    if (it == holds_.end()) return {PowerHoldState::Kind::refused, QStringLiteral("no such hold")};
    return it->second->state;
}

Availability FreedesktopPower::lidLockAvailable() {
    if (!system_.isConnected())
        return Availability::no(QStringLiteral("The system bus is not reachable, so logind cannot hold the lid."));
    if (hasOwner(system_, kLogindService)) return Availability::yes();
    // logind may be started by the bus on first use, so being startable is enough here, unlike in
    // hasOwner().
    const QStringList activatable = system_.interface()->activatableServiceNames().value();
    if (activatable.contains(kLogindService)) return Availability::yes();
    return Availability::no(
        QStringLiteral("logind (or elogind) is not running here, and it is what keeps the lid from sending the "
                       "computer to sleep."));
}

// Reports through `done`: no value means the lid lock is held, a text says why it isn't. `done`
// runs before this returns when the lock is already held or the bus is unreachable, and otherwise
// when logind replies.
void FreedesktopPower::takeLidLock(const InhibitRequest& request, std::function<void(std::optional<QString>)> done) {
    if (lidFd_ >= 0) {
        done(std::nullopt);
        return;
    }
    if (!system_.isConnected()) {
        done(QStringLiteral("The system bus is not reachable."));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(inhibitMessage(request), kDeadlineMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        QString failure;
        const int fd = powerLockFd(watcher->reply(), &failure);
        if (fd < 0) {
            done(failure);
            return;
        }
        // Two requests can be on their way together, since lidFd_ stays negative until the first
        // reply. The later descriptor replaces the earlier one, which is closed so that it doesn't
        // keep a second lock.
        if (lidFd_ >= 0) ::close(lidFd_);
        lidFd_ = fd;
        done(std::nullopt);
    });
}

void FreedesktopPower::releaseLidLock() {
    if (lidFd_ < 0) return;
    ::close(lidFd_);
    lidFd_ = -1;
}

// Passes on the locks logind knows of, including those of other programs. An empty error text
// means success, so no rows with no error means that nothing is inhibited.
void FreedesktopPower::listInhibitors(std::function<void(std::vector<InhibitorRow>, QString)> done) {
    if (!system_.isConnected()) {
        done({}, QStringLiteral("The system bus is not reachable."));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(logindCall(QStringLiteral("ListInhibitors")), kDeadlineMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            done({}, logindFailureText(reply.errorName(), reply.errorMessage()));
            return;
        }
        // The loop below reads by fixed types, four strings and two unsigned numbers per entry, so
        // a list of another shape is turned away before reading starts.
        if (reply.signature() != QLatin1String("a(ssssuu)")) {
            done({}, QStringLiteral("logind sent a list of another kind."));
            return;
        }
        std::vector<InhibitorRow> rows;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            quint32 uid = 0, pid = 0;
            list.beginStructure();
            // The order is that of the signature: the two numbers are the user id and then the
            // process id. Each entry has to be opened and closed as a structure for the next one
            // to be read from the right place.
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            rows.push_back({what.toStdString(), who.toStdString(), why.toStdString(), mode.toStdString(), uid, pid});
        }
        list.endArray();
        done(std::move(rows), {});
    });
}

} // namespace tocka
