#pragma once
// The machine's power supplies (batteries, mains adapters) and word of their changes.
//
// Reading is on demand (supplies(), onBattery()); changes are heard only while someone listens:
// listen() hands out a token, and while any token lives the port follows the desktop's power
// service and emits changed(). Nothing here polls.

#include <memory>
#include <optional>
#include <vector>

#include <QObject>

#include "core/health/power_supply.h"
#include "platform/ports/availability.h"

namespace tocka {

class PowerSources : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PowerSources() override = default;

    // Every supply as it stands now, in the order of their names. Empty when there is none or
    // the folder can't be read.
    virtual std::vector<PowerSupply> supplies() const = 0;
    // Whether the machine runs on its batteries now; none when nothing tells (a desktop
    // machine without a power service, for one).
    virtual std::optional<bool> onBattery() const = 0;
    // Whether changes can be heard at all: no when the desktop's power service is missing,
    // with the reason in plain words.
    virtual Availability changeNotices() const = 0;
    // Listens for changes while the returned token lives. Main thread.
    [[nodiscard]] virtual std::shared_ptr<void> listen() = 0;

signals:
    // A supply, the power source or the power service itself changed. Emitted on the main
    // thread, at most once per turn of the event loop, only while a token lives.
    void changed();
};

} // namespace tocka
