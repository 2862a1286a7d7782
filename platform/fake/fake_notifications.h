#pragma once
// Notifications for tests and headless runs: records what was posted.

#include <vector>

#include "platform/ports/notifications.h"

namespace tocka {

class FakeNotifications final : public Notifications {
public:
    Availability available() const override { return availability_; }
    void post(const UserNotification& notification) override { posted_.push_back(notification); }

    void setAvailability(Availability a) { availability_ = std::move(a); }
    const std::vector<UserNotification>& posted() const { return posted_; }

private:
    Availability availability_;
    std::vector<UserNotification> posted_;
};

} // namespace tocka
