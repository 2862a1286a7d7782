/*
 * Reads the battery, keeps its health for the pane and the menu, and on power changes records
 * capacity samples and posts charge reminders. updateHealth does the plain read and publishes it;
 * refresh builds on it and adds the history and the reminders. applySettings decides whether the
 * tool listens, by holding or dropping token_. The stored history is loaded before the first
 * refresh that could record into it, since saving writes the whole history from memory.
 */
#include "app/tools/battery_health/battery_health_tool.h"

#include <system_error>

#include <QPointer>

#include "app/app_controller.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/settings_navigation.h"
#include "app/shell/focus_menu_item.h"
#include "app/tools/battery_health/battery_health_pane.h"
#include "core/foundation/app_config.h"
#include "core/foundation/atomic_file.h"
#include "core/foundation/clock.h"
#include "core/foundation/log.h"
#include "platform/linux/freedesktop_notifications.h"
#include "platform/linux/upower_power_sources.h"

namespace tocka {

// Built on the first call and kept for the life of the process: the tool is made with new and not
// deleted, so no destructor of it runs at exit. The null clock and calendar select the system
// ones.
BatteryHealthTool& BatteryHealthTool::shared() {
    static BatteryHealthTool* tool = [] {
        static FreedesktopNotifications notifications;
        return new BatteryHealthTool(Services{
            &UPowerPowerSources::desktop(),
            &notifications,
            [] { return AppConfig::appSupportFolder(); },
            nullptr,
            nullptr,
            [] {
                SettingsNavigation::shared().setTool(std::string(kID));
                AppController::shared().openSettings();
            },
        });
    }();
    return *tool;
}

BatteryHealthTool::BatteryHealthTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Battery Health", "battery.75percent",
                 "Cycle count, condition, maximum capacity and temperature of your computer's battery.",
                 ToolCategory::system}),
      settings(kID, BatteryHealthSettings{}, std::move(store)), services_(std::move(services)) {
    if (services_.power) {
        // Passing this as the context drops both the connection and a call still queued when the
        // tool is destroyed.
        connect(services_.power, &PowerSources::changed, this, [this] {
            // Changes are heard only while listening; the work runs from the event loop.
            QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
        });
    }
}

Date BatteryHealthTool::now() const { return (services_.clock ? *services_.clock : Clock::system()).now(); }

std::filesystem::path BatteryHealthTool::historyPath() const {
    return (services_.folder ? services_.folder() : AppConfig::appSupportFolder()) / CapacityHistory::kFileName;
}

Availability BatteryHealthTool::changeNotices() const {
    if (!services_.power) return Availability::no(QStringLiteral("tocka can't read power sources here."));
    return services_.power->changeNotices();
}

void BatteryHealthTool::start() {
    // applySettings depends on hasBattery_, which starts out true, so a real reading has to come
    // first.
    updateHealth();
    settings.subscribeCoalesced(this, [this] { applySettings(); });
}

// Publishes a reading without recording or reminding, so the pane and the menu can call it freely.
// A battery counts as present when it is installed and states a design capacity; health_ may still
// be empty then. A failed read clears the previous health instead of leaving it standing.
void BatteryHealthTool::updateHealth() {
    std::optional<BatteryRaw> raw;
    if (services_.power) {
        if (auto properties = BatteryRaw::propertiesFrom(services_.power->supplies()))
            raw = BatteryRaw::fromProperties(*properties);
    }
    hasBattery_ = raw && raw->installed && raw->designCapacity.has_value();
    health_ = raw ? BatteryHealth::make(*raw) : std::nullopt;
    emit changed();
}

// Brings the listening in line with the settings. The thresholds are copied first, so a change of
// them takes effect even when the early return below finds the tool already listening; the next
// refresh then uses them.
void BatteryHealthTool::applySettings() {
    const BatteryHealthSettings current = settings.value().clamped();
    reminder_.high = current.highPercent;
    reminder_.low = current.lowPercent;
    if (hasBattery_ && (current.remindersEnabled || current.historyEnabled)) {
        if (token_) return;
        if (!historyLoaded_) {
            // Set before loading, so the file is tried once per run whatever the outcome.
            // Switching the features off and on again keeps the history in memory.
            historyLoaded_ = true;
            loadHistory();
        }
        if (services_.power) token_ = services_.power->listen();
        refresh();
    } else {
        // Dropping the token ends the listening. The history stays in memory, so the pane can go
        // on showing it.
        token_.reset();
    }
}

// Ends in one of three ways: the history is taken over, there was no file and the empty history
// stands, or the file was unusable and is moved aside or blocked from saving.
void BatteryHealthTool::loadHistory() {
    const std::filesystem::path path = historyPath();
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return; // nothing stored yet
    std::optional<CapacityHistory> loaded;
    // The size is checked before reading, so an oversized file isn't pulled into memory; it is
    // handled like one that doesn't decode. If the size can't be determined, file_size returns its
    // largest value, which counts as too large.
    bool tooLarge = status.type() == std::filesystem::file_type::regular &&
                    std::filesystem::file_size(path, ec) > CapacityHistory::kMaxFileBytes;
    if (!tooLarge) {
        AtomicFile::ReadResult read = AtomicFile::read(path);
        if (read.outcome == AtomicFile::ReadResult::Outcome::missing) return;
        if (read.outcome == AtomicFile::ReadResult::Outcome::read) loaded = CapacityHistory::decode(read.text);
    }
    if (loaded) {
        history_ = std::move(*loaded);
        emit changed();
        return;
    }
    // Never write over what could not be read: keep it aside first, or leave it alone.
    if (auto moved = AtomicFile::moveAside(path, now())) {
        logLine("battery capacity history could not be read; kept as " + moved->filename().string());
    } else {
        historyFileBlocked_ = true;
        logLine("battery capacity history could not be read or moved aside; it is left as it is");
    }
}

// The settings are looked at again here because a queued call may arrive after a feature was
// switched off.
void BatteryHealthTool::refresh() {
    updateHealth();
    if (!health_) return;
    const BatteryHealthSettings current = settings.value().clamped();
    if (current.historyEnabled) {
        auto calendar = services_.calendar ? services_.calendar() : CalendarHelper::current();
        // record tells whether the history changed, so the file is written for a new sample and
        // not for each power event.
        if (history_.record(*health_, now(), *calendar)) {
            emit changed();
            saveHistory();
        }
    }
    if (current.remindersEnabled) {
        // Any state other than onBattery counts as plugged in, including a battery that is
        // connected but not charging.
        if (auto alert = reminder_.update(health_->chargePercent, health_->charging != ChargingState::onBattery))
            postReminder(*alert);
    }
}

void BatteryHealthTool::saveHistory() {
    // The unreadable file still lies at this path, and writing would replace it. New samples stay
    // in memory until deleteHistory lifts the block.
    if (historyFileBlocked_) return;
    const std::filesystem::path path = historyPath();
    std::error_code ec;
    // An error here isn't looked at: if the folder is missing, the write below fails and is
    // logged.
    std::filesystem::create_directories(path.parent_path(), ec);
    AtomicFile::Result result = AtomicFile::write(path, history_.toJson().dump());
    if (!result.ok) logLine("battery capacity history not saved: " + result.message);
}

void BatteryHealthTool::deleteHistory() {
    history_ = CapacityHistory{};
    std::error_code ec;
    std::filesystem::remove(historyPath(), ec);
    // A file that could not be read is gone now too, so the next sample may be saved.
    historyFileBlocked_ = false;
    emit changed();
}

void BatteryHealthTool::requestNotificationPermission(bool on) {
    // Switching reminders off keeps the last answer, and the pane hides the warning along with the
    // steppers.
    if (!on) return;
    notificationsDenied_ = !services_.notifications || !services_.notifications->available().available;
    emit changed();
}

void BatteryHealthTool::postReminder(const ChargeReminder::Alert& alert) {
    if (!services_.notifications) return;
    UserNotification n;
    n.identifier = QString::fromLatin1(kReminderIdentifier);
    n.title = QStringLiteral("Battery at %1%").arg(alert.percent);
    n.body = QString::fromLatin1(alert.kind == ChargeReminder::Alert::Kind::plugIn ? kPlugInBody : kUnplugBody);
    n.playSound = true;
    services_.notifications->post(n);
}

QWidget* BatteryHealthTool::makeSettingsPane() { return new BatteryHealthPane(*this); }

// Reads the battery afresh, so the entry shows the charge at the moment the menu is built. Without
// health there is no entry at all. The handler holds a guarded pointer because the item could
// outlive the tool.
QList<QAction*> BatteryHealthTool::menuItems() {
    updateHealth();
    if (!health_) return {};
    auto* item = new FocusMenuItem(QStringLiteral("Battery: %1%, health %2%\u2026")
                                       .arg(health_->chargePercent)
                                       .arg(health_->maximumCapacityPercent));
    item->setIcon(SymbolIcon::icon(symbol()));
    QPointer<BatteryHealthTool> self(this);
    item->handler = [self] {
        if (self && self->services_.openPane) self->services_.openPane();
    };
    return {item};
}

} // namespace tocka
