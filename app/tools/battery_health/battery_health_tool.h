#pragma once
// Battery Health: the battery's condition, capacity, cycles and temperature from the kernel's
// power supplies, a daily capacity history in "battery-capacity-history.json" and charge
// reminders as desktop notifications. Nothing polls: the battery is read at launch, when the
// power service reports a change (while reminders or history are on), when the status menu is
// built and by the pane. Settings under "tool.battery-health". Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/foundation/calendar.h"
#include "core/health/battery_health_settings.h"
#include "core/health/battery_model.h"
#include "core/health/capacity_history.h"
#include "core/health/charge_reminder.h"
#include "platform/ports/availability.h"

namespace tocka {

class Clock;
class Notifications;
class PowerSources;

class BatteryHealthTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "battery-health";
    static constexpr const char* kReminderIdentifier = "tocka.battery-reminder";
    static constexpr const char* kPlugInBody = "Time to plug in your computer.";
    static constexpr const char* kUnplugBody = "You can unplug now. Keeping the charge lower helps the battery last.";

    struct Services {
        PowerSources* power = nullptr;
        Notifications* notifications = nullptr;
        // Where the history file lives (the app support folder).
        std::function<std::filesystem::path()> folder;
        // Null: the system clock.
        const Clock* clock = nullptr;
        // The user's calendar of the moment; null: CalendarHelper::current().
        std::function<std::shared_ptr<const CalendarHelper>()> calendar;
        // Shows this tool's pane in the settings window.
        std::function<void()> openPane;
    };

    static BatteryHealthTool& shared();
    explicit BatteryHealthTool(Services services,
                               std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                               QObject* parent = nullptr);

    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override;

    ToolSettings<BatteryHealthSettings> settings;

    const std::optional<BatteryHealth>& health() const { return health_; }
    bool hasBattery() const { return hasBattery_; }
    const CapacityHistory& history() const { return history_; }
    bool notificationsDenied() const { return notificationsDenied_; }
    const ChargeReminder& reminder() const { return reminder_; }
    // Whether charge changes are heard (the desktop's power service is there).
    Availability changeNotices() const;
    // Whether the tool listens for power-source changes now.
    bool listening() const { return token_ != nullptr; }
    std::filesystem::path historyPath() const;

    // Re-reads the battery and publishes hasBattery and health (changed() every time).
    void updateHealth();
    // Empties the history and removes its file.
    void deleteHistory();
    // Asked whenever the reminders toggle changes: with reminders on, whether a notification
    // server is there decides notificationsDenied.
    void requestNotificationPermission(bool on);

signals:
    // After any of the published values changed (or was assigned again).
    void changed();

private:
    void applySettings();
    void refresh();
    void loadHistory();
    void saveHistory();
    void postReminder(const ChargeReminder::Alert& alert);
    Date now() const;

    Services services_;
    std::optional<BatteryHealth> health_;
    bool hasBattery_ = true;
    CapacityHistory history_;
    bool notificationsDenied_ = false;
    ChargeReminder reminder_ = ChargeReminder::make(80, 20);
    std::shared_ptr<void> token_;
    bool historyLoaded_ = false;
    // The file there could be neither read nor moved aside: it is never written over.
    bool historyFileBlocked_ = false;
};

} // namespace tocka
