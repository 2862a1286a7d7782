/*
 * Makes one process the running instance on the D-Bus session bus and passes later launches' links
 * or activation requests to it. claim() exports an object and then requests the service name; the
 * outcome makes the process primary, secondary or standalone. There are two ways to send:
 * forwardToRunning() uses plain libdbus on its own connection, and forward() uses Qt's shared
 * session connection. Both call HandleLinks when there are links and Activate otherwise, and the
 * primary's object queues the request for its handlers.
 */
#include "platform/linux/single_instance.h"

#include <dbus/dbus.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMetaObject>
#include <QObject>

namespace tocka {
namespace {

// The object other launches call. Requests are handed on from the event loop, so the caller
// gets its (empty) answer before any handler runs.
class InstanceObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tocka.app.Instance")

public:
    explicit InstanceObject(InstanceChannel& channel) : channel_(channel) {}

public Q_SLOTS:
    void HandleLinks(const QStringList& links) {
        QMetaObject::invokeMethod(
            this,
            [this, links] {
                // The handler is looked up when the queued call runs, so one set after the request
                // arrived but before that moment still gets the links.
                if (channel_.onLinks) channel_.onLinks(links);
            },
            Qt::QueuedConnection);
    }
    void Activate() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (channel_.onActivate) channel_.onActivate();
            },
            Qt::QueuedConnection);
    }

private:
    // The channel keeps this object in exported_ after a successful claim, so the reference stays
    // valid as long as the object does.
    InstanceChannel& channel_;
};

} // namespace

SessionBusInstanceChannel::SessionBusInstanceChannel() = default;

// The outer optional is empty when no call was sent, for example because nobody owns the name.
// Otherwise the inner one is empty on success and holds the error text on failure.
std::optional<std::optional<std::string>> SessionBusInstanceChannel::forwardToRunning(
    const std::vector<std::string>& links) {
    for (const std::string& link : links) {
        // D-Bus strings must be valid UTF-8 and end at the first NUL, so a link with an embedded
        // NUL would arrive cut short. One such link stops the whole request before the bus is
        // contacted.
        if (!dbus_validate_utf8(link.c_str(), nullptr) || link.find('\0') != std::string::npos) return std::nullopt;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    // libdbus by default ends the process when a bus connection obtained this way drops.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    std::optional<std::optional<std::string>> outcome;
    // A failed query also returns false here, so it ends like a missing owner, with an empty
    // outcome.
    if (dbus_bus_name_has_owner(bus, kServiceName, &error)) {
        DBusMessage* call = dbus_message_new_method_call(kServiceName, kObjectPath, kInterfaceName,
                                                         links.empty() ? "Activate" : "HandleLinks");
        bool built = call != nullptr;
        if (built && !links.empty()) {
            DBusMessageIter args;
            DBusMessageIter array;
            dbus_message_iter_init_append(call, &args);
            built = dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array);
            for (const std::string& link : links) {
                const char* text = link.c_str();
                built = built && dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &text);
            }
            built = dbus_message_iter_close_container(&args, &array) && built;
        }
        if (built) {
            DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kForwardTimeoutMs, &error);
            if (reply) {
                // Sets the outer optional to an empty inner one, meaning delivered; this differs
                // from leaving outcome untouched.
                outcome = std::optional<std::string>();
                dbus_message_unref(reply);
            } else {
                // This covers a timeout too, so an error here does not prove that the other
                // instance never got the request.
                outcome = std::string(error.name ? error.name : "no answer") + ": " + (error.message ? error.message : "");
            }
        }
        if (call) dbus_message_unref(call);
    }
    dbus_error_free(&error);
    // A private connection must be closed explicitly before its last reference is dropped.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return outcome;
}

SessionBusInstanceChannel::~SessionBusInstanceChannel() {
    // exported_ is set only in the primary. The path is withdrawn here, before the member's
    // destruction deletes the object.
    if (exported_) QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kObjectPath));
}

InstanceChannel::Claim SessionBusInstanceChannel::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return {Role::standalone, QStringLiteral("no D-Bus session bus")};

    // The object goes up before the name: a caller that sees the name must find the object.
    auto object = std::make_unique<InstanceObject>(*this);
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), object.get(), QDBusConnection::ExportAllSlots)) {
        return {Role::standalone, QStringLiteral("could not export ") + QString::fromLatin1(kObjectPath)};
    }
    // Without queueing or replacement the bus answers at once and this process cannot inherit the
    // name later, so the role is settled by this one reply.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(QString::fromLatin1(kServiceName),
                                         QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        // Moving the pointer keeps the object at the address registered with the bus.
        exported_ = std::move(object);
        return {Role::primary, {}};
    }
    // The local object is deleted on return, so its path is withdrawn first.
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    // A valid reply other than ServiceRegistered means that the name is held elsewhere.
    if (reply.isValid()) return {Role::secondary, {}};
    // The bus refused the request itself (policy, limits): name the error, not its free text.
    return {Role::standalone,
            QStringLiteral("could not claim ") + QString::fromLatin1(kServiceName) + QStringLiteral(" (") +
                reply.error().name() + QLatin1Char(')')};
}

// Here an empty result means delivered and text gives the reason for failure, unlike the outer
// optional of forwardToRunning().
std::optional<QString> SessionBusInstanceChannel::forward(const QStringList& links) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return QStringLiteral("no D-Bus session bus");
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName),
                                                       QString::fromLatin1(kObjectPath),
                                                       QString::fromLatin1(kInterfaceName),
                                                       links.isEmpty() ? QStringLiteral("Activate")
                                                                       : QStringLiteral("HandleLinks"));
    if (!links.isEmpty()) call << links;
    // Blocks the calling thread without running its event loop, for at most kForwardTimeoutMs.
    const QDBusMessage answer = bus.call(call, QDBus::Block, kForwardTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) return std::nullopt;
    if (answer.type() == QDBusMessage::ErrorMessage) {
        return answer.errorName() + QStringLiteral(": ") + answer.errorMessage();
    }
    return QStringLiteral("no answer from the running instance");
}

} // namespace tocka

#include "single_instance.moc"
