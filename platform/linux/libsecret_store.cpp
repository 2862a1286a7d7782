// Before any Qt header, which defines the "signals" keyword that GLib uses as a name.
#include <libsecret/secret.h>

#include "platform/linux/libsecret_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>

namespace tocka {

namespace {

constexpr const char* kServiceName = "org.freedesktop.secrets";

// Both lookup and store pass this schema, so an item written by one is found by the other. The
// static lives as long as the process, which keeps the returned pointer valid. The null name ends
// the attribute list.
const SecretSchema* schema() {
    static const SecretSchema tockaSchema = {
        "com.tocka.app.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &tockaSchema;
}

// Takes over the error and frees it, so the caller must not touch it afterwards. A null error, or
// one without a message, gives "unknown error".
QString takeError(GError* error) {
    QString message = error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error) g_error_free(error);
    return message;
}

} // namespace

Availability LibsecretStore::available() const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Availability::no(QStringLiteral("There is no session bus."));
    QDBusConnectionInterface* interface = bus.interface();
    if (!interface) return Availability::no(QStringLiteral("There is no session bus."));
    const QString name = QString::fromLatin1(kServiceName);
    // A failed query reads as false here and falls through to the activatable names. A service
    // that the bus can start on demand is enough, since the first call to it starts it.
    if (interface->isServiceRegistered(name).value()) return Availability::yes();
    const QDBusReply<QStringList> activatable = interface->activatableServiceNames();
    if (activatable.isValid() && activatable.value().contains(name)) return Availability::yes();
    return Availability::no(QStringLiteral("No Secret Service (such as GNOME Keyring or KWallet) is running."));
}

SecretStore::Lookup LibsecretStore::lookup(const QString& key) {
    // Kept in a named variable because libsecret gets a bare pointer into these bytes, which must
    // last through the call.
    const QByteArray keyBytes = key.toUtf8();
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "key", keyBytes.constData(), nullptr);
    // A null result alone does not tell a failure from an absent key, so the error is looked at
    // first.
    if (error) return {Lookup::Outcome::failed, {}, takeError(error)};
    if (!secret) return {Lookup::Outcome::missing, {}, {}};
    Lookup found{Lookup::Outcome::found, std::string(secret), {}};
    // The text was copied into the result above; libsecret's own buffer goes back through its
    // matching free function.
    secret_password_free(secret);
    return found;
}

// An item with the same key in the default collection is updated, not doubled. No value means
// success; otherwise the result is the reason.
std::optional<QString> LibsecretStore::store(const QString& key, const QString& label, const std::string& secret) {
    const QByteArray keyBytes = key.toUtf8();
    const QByteArray labelBytes = label.toUtf8();
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, labelBytes.constData(),
                                                       secret.c_str(), nullptr, &error, "key", keyBytes.constData(),
                                                       nullptr);
    if (error) return takeError(error);
    if (!stored) return QStringLiteral("the Secret Service did not store it");
    return std::nullopt;
}

} // namespace tocka
