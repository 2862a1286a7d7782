/*
 * Sends user notifications over the session bus without blocking the caller, holding them back at
 * two points. The first post asks the server for its capabilities, and posts collect in waiting_
 * until the answer, or its failure, settles readsMarkup_. From then on send() keeps one Notify
 * call per identifier on its way; a later post waits in queued_, because it needs the server id
 * that the running call brings back. Replies arrive through the Qt event loop, so the object's
 * thread has to run one.
 */
#include "platform/linux/freedesktop_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include "core/foundation/log.h"

namespace tocka {

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kNotifyAnswerMs = 5000;
constexpr qint32 kServerDefaultTimeout = -1;

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QObject* parent) : QObject(parent) {}

Availability FreedesktopNotifications::available() const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        if (bus.interface()->isServiceRegistered(kNotificationsService)) return Availability::yes();
        // A server that isn't running but that the bus can start on demand counts as available
        // too. This question and the one before it block until the bus answers.
        QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
        if (activatable.isValid() && activatable.value().contains(kNotificationsService)) return Availability::yes();
    }
    return Availability::no(QStringLiteral("No notification server runs in this desktop session."));
}

QString FreedesktopNotifications::plainBody(const QString& body, bool serverReadsMarkup) {
    return serverReadsMarkup ? body.toHtmlEscaped() : body;
}

void FreedesktopNotifications::post(const UserNotification& notification) {
    // Tests whether the answer is known, not what it is: a server known to show plain bodies takes
    // this path too.
    if (readsMarkup_) {
        send(notification);
        return;
    }
    waiting_.push_back(notification);
    if (askingCapabilities_) return;
    askingCapabilities_ = true;
    QDBusMessage ask = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                                                      QStringLiteral("GetCapabilities"));
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask, kNotifyAnswerMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        askingCapabilities_ = false;
        // A server that doesn't answer is taken to read markup: escaped text stays safe.
        readsMarkup_ = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        std::deque<UserNotification> posted;
        posted.swap(waiting_);
        for (const UserNotification& n : posted) send(n);
    });
}

// With posts A, B and C under one identifier while A is on its way, B is stored and then
// overwritten by C. If A's answer brings id 7, C is sent with 7 as the id to replace, and B is
// never shown.
void FreedesktopNotifications::send(const UserNotification& notification) {
    if (inFlight_[notification.identifier]) {
        // The id of the one on its way isn't known yet: send this one after it, in its place.
        queued_[notification.identifier] = notification;
        return;
    }
    inFlight_[notification.identifier] = true;
    auto shown = shownIds_.find(notification.identifier);
    QVariantMap hints;
    if (!notification.playSound) hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage notify = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                         kNotificationsInterface, QStringLiteral("Notify"));
    // Id 0 asks for a new notification. The cast matters because the argument goes out as an
    // unsigned 32-bit value, as the Notify signature demands.
    notify << QStringLiteral("tocka") << quint32(shown == shownIds_.end() ? 0 : shown->second) << QString()
           << notification.title << plainBody(notification.body, readsMarkup_.value_or(true)) << QStringList() << hints
           << kServerDefaultTimeout;
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify, kNotifyAnswerMs), this);
    const QString identifier = notification.identifier;
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<quint32> reply = *w;
        // Cleared before the queued post is sent below; otherwise send() would queue it again with
        // no reply left to take it out.
        inFlight_[identifier] = false;
        if (reply.isError()) {
            logLine("notification not shown: " + reply.error().message().toStdString());
        } else if (!identifier.isEmpty()) {
            // A post without an identifier leaves no id behind, so a later one doesn't replace it.
            shownIds_[identifier] = reply.value();
        }
        auto next = queued_.find(identifier);
        if (next != queued_.end()) {
            UserNotification n = std::move(next->second);
            queued_.erase(next);
            send(n);
        }
    });
}

} // namespace tocka
