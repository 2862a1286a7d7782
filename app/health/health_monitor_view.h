#pragma once
// The System Health window's content: live tiles (CPU, memory, memory pressure), the home
// volume, the busiest processes, the last hour, and the dev servers listening on TCP ports with
// Open and Quit. While it shows it is a consumer of the sampler (with process detail); nothing
// is sampled for it once it is hidden.

#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "app/settings/controls/coalesced_refresh.h"
#include "app/health/health_sampler.h"
#include "app/tools/tool_settings.h"
#include "core/health/health_monitor_settings.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tocka {

class Card;
class DesktopOpener;
class HealthBar;
class HealthSparkline;
class HealthTile;
class NoteText;

class HealthMonitorView : public QWidget {
    Q_OBJECT
public:
    HealthMonitorView(std::string consumerID, HealthSampler& sampler, ToolSettings<HealthMonitorSettings>& settings,
                      DesktopOpener* opener, QWidget* parent = nullptr);
    ~HealthMonitorView() override;

    // The detail line of a server's row: "pid 42 · this computer only · ~/proj".
    static QString detailLine(const DevServer& server, const QString& home);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshProcesses();
    void refreshHistory();
    void refreshServers();
    void confirmQuit(const DevServer& server);

    std::string consumerID_;
    HealthSampler& sampler_;
    ToolSettings<HealthMonitorSettings>& settings_;
    DesktopOpener* opener_;
    bool registered_ = false;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};
    bool showSystemServers_ = false;
    std::optional<QString> quitError_;

    HealthTile* cpuTile_ = nullptr;
    HealthTile* memoryTile_ = nullptr;
    HealthTile* pressureTile_ = nullptr;
    QLabel* storageName_ = nullptr;
    QLabel* storageFigures_ = nullptr;
    HealthBar* storageBar_ = nullptr;
    NoteText* storageWaiting_ = nullptr;
    QWidget* storageBody_ = nullptr;
    QVBoxLayout* topCPU_ = nullptr;
    QVBoxLayout* topMemory_ = nullptr;
    QVBoxLayout* history_ = nullptr;
    QVBoxLayout* servers_ = nullptr;
    // What each list shows now, to leave it alone when a refresh would show the same.
    QString shownTopCPU_;
    QString shownTopMemory_;
    QString shownHistory_;
    QString shownServers_;
};

} // namespace tocka
