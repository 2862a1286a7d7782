#pragma once
// Health Monitor: the "System Health" window (CPU, memory, pressure, home volume, the busiest
// processes, the last hour and the dev servers listening on TCP ports), opened from the tray.
// The tool samples nothing itself: the views register with the HealthSampler while they show.
// Settings under "tool.health-monitor". Main thread only.

#include <memory>

#include <QObject>

#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/health/health_monitor_settings.h"

namespace tocka {

class DesktopOpener;
class HealthSampler;
class HealthStatusItem;

class HealthMonitorTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "health-monitor";
    static constexpr const char* kWindowID = "mac-health";
    static constexpr const char* kWindowTitle = "System Health";
    static constexpr const char* kMenuTitle = "System Health\u2026";

    static HealthMonitorTool& shared();
    HealthMonitorTool(HealthSampler& sampler, DesktopOpener* opener,
                      std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(), QObject* parent = nullptr);
    ~HealthMonitorTool() override;

    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override;

    // Opens the System Health window, or brings the open one to the front.
    void openWindow();
    void applySettings();

    ToolSettings<HealthMonitorSettings> settings;
    HealthSampler& sampler() { return sampler_; }
    // Whether the CPU graph shows in the panel.
    bool graphShown() const { return statusItem_ != nullptr; }
    DesktopOpener* opener() { return opener_; }

private:
    HealthSampler& sampler_;
    DesktopOpener* opener_;
    std::unique_ptr<HealthStatusItem> statusItem_;
};

} // namespace tocka
