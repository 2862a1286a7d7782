/*
 * Finds out, by blocking calls on the session bus, whether accessibility can be used. check asks
 * whether the service has an owner or could be started, and enabled builds on it: a refusal from
 * check is passed on as it is, otherwise the status property decides.
 */
#include "platform/linux/accessibility_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <optional>

#include <QVariant>

namespace tocka::AccessibilityBus {

namespace {

const QString kBusName = QStringLiteral("org.a11y.Bus");

// A call to the session bus daemon itself; none when it failed or gave no answer in time.
std::optional<QVariant> askDaemon(QDBusConnection& bus, const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    // A timeout comes back as an error message, so the type test below covers it as well as a
    // refused call.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().front();
}

} // namespace

Availability check() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Availability::no(QStringLiteral("There is no D-Bus session bus, so the desktop's accessibility bus cannot be reached."));
    // A failed question is not an answer of no: it falls through to the second one.
    if (auto running = askDaemon(bus, QStringLiteral("NameHasOwner"), {kBusName}); running && running->toBool())
        return Availability::yes();
    if (auto startable = askDaemon(bus, QStringLiteral("ListActivatableNames"), {});
        startable && startable->toStringList().contains(kBusName))
        return Availability::yes();
    return Availability::no(QStringLiteral("The desktop's accessibility bus (at-spi2-core) is not running."));
}

Availability enabled() {
    // Two questions here and the Get below can each block for kTimeoutMs, so the caller may wait
    // up to about 3 * 500 = 1500 ms.
    const Availability bus = check();
    if (!bus) return bus;
    QDBusConnection session = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(kBusName, QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    const QDBusMessage reply = session.call(call, QDBus::Block, kTimeoutMs);
    // Properties.Get wraps its value in a D-Bus variant, which has to be unwrapped before toBool.
    // An error or a value of another type reads as off.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().front().value<QDBusVariant>().variant().toBool())
        return Availability::yes();
    return Availability::no(QStringLiteral(
        "The desktop's accessibility is off, so apps that publish their menus only to assistive technology "
        "cannot be read. Switch on assistive technologies in your desktop's accessibility settings."));
}

} // namespace tocka::AccessibilityBus
