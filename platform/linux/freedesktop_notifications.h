#pragma once
// Notifications through the desktop's notification server (org.freedesktop.Notifications on
// the session bus). Title and body always show as plain text: when the server reads markup in
// bodies, the body's "&", "<" and ">" are escaped. One notification is shown per identifier: a
// new one replaces the one still shown (replaces_id).

#include <deque>
#include <map>
#include <optional>

#include <QObject>
#include <QStringList>

#include "platform/ports/notifications.h"

namespace tocka {

class FreedesktopNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    explicit FreedesktopNotifications(QObject* parent = nullptr);

    Availability available() const override;
    void post(const UserNotification& notification) override;

    // The body as sent to a server that reads markup (or not).
    static QString plainBody(const QString& body, bool serverReadsMarkup);

private:
    void send(const UserNotification& notification);

    std::optional<bool> readsMarkup_; // known once the server answered GetCapabilities
    bool askingCapabilities_ = false;
    std::deque<UserNotification> waiting_;      // posted before the server's capabilities were known
    std::map<QString, quint32> shownIds_;        // identifier → the server's id
    std::map<QString, UserNotification> queued_; // identifier → the latest post while one is on its way
    std::map<QString, bool> inFlight_;
};

} // namespace tocka
