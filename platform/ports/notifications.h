#pragma once
// User notifications through the desktop's notification server. Title and body are shown as
// plain text, never as markup.

#include <QString>

#include "platform/ports/availability.h"

namespace tocka {

struct UserNotification {
    // A new notification with the identifier of one still shown replaces it.
    QString identifier;
    QString title;
    QString body;
    bool playSound = true; // the desktop's default notification sound

    bool operator==(const UserNotification&) const = default;
};

class Notifications {
public:
    virtual ~Notifications() = default;

    // Whether a notification server is there to show them.
    virtual Availability available() const = 0;
    // Shows the notification now; returns at once. Main thread.
    virtual void post(const UserNotification& notification) = 0;
};

} // namespace tocka
