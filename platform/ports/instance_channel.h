#pragma once
// One running tocka per user. The first launch becomes the running instance; a later launch
// hands it its tocka:// links (or, with none, just wakes it) and leaves.

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace tocka {

class InstanceChannel {
public:
    enum class Role {
        primary,    // this process is the running instance
        secondary,  // another instance runs: forward() and leave
        standalone, // no way to tell (no session bus): run without the check
    };
    struct Claim {
        Role role = Role::standalone;
        QString reason; // standalone only: why there is no single-instance check
    };

    virtual ~InstanceChannel() = default;

    // Tries to become the running instance. Called once, before the event loop runs.
    virtual Claim claim() = 0;

    // Secondary only: hands `links` to the running instance, or activates it when the list is
    // empty. Waits for its answer; returns the reason when the call failed.
    virtual std::optional<QString> forward(const QStringList& links) = 0;

    // Primary only: what later launches sent, delivered on the main thread after the sender
    // has had its answer. Unset handlers drop the request.
    std::function<void(const QStringList& links)> onLinks;
    std::function<void()> onActivate;
};

} // namespace tocka
