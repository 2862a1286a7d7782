#pragma once
// Power supplies from the kernel's power-supply folder (/sys/class/power_supply, or the folder
// TOCKA_POWER_SUPPLY_DIR names, for tests), changes and "on battery" from UPower on the system
// bus: its DeviceAdded and DeviceRemoved, and PropertiesChanged of the daemon and its devices.
// Without UPower, changes are not heard (nothing polls) and onBattery() reads the supplies.

#include <memory>

#include <QString>

#include "platform/ports/power_sources.h"

class QDBusServiceWatcher;
class QDBusObjectPath;

namespace tocka {

class UPowerPowerSources final : public PowerSources {
    Q_OBJECT
public:
    explicit UPowerPowerSources(QObject* parent = nullptr);
    // Reads supplies from FOLDER instead.
    explicit UPowerPowerSources(QString folder, QObject* parent = nullptr);
    ~UPowerPowerSources() override;

    // The desktop's supplies, one reading shared by every tool that asks; made on first use
    // (main thread) and kept for the life of the process.
    static UPowerPowerSources& desktop();

    std::vector<PowerSupply> supplies() const override;
    std::optional<bool> onBattery() const override;
    Availability changeNotices() const override;
    std::shared_ptr<void> listen() override;

    // The folder supplies are read from.
    const QString& folder() const { return folder_; }

private:
    friend class Receiver;
    void startFollowing();
    void stopFollowing();
    void released();
    void announce();
    void askOnBattery();

    class Receiver;
    QString folder_;
    int listeners_ = 0;
    bool following_ = false;
    bool announcePending_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
    Receiver* receiver_ = nullptr;
};

} // namespace tocka
