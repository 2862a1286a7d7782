#pragma once
// The one source of live system figures for the health views. It samples only while a view on
// screen asks for it: views register as consumers, and while one is registered a 2 s timer
// takes a snapshot (processor, memory, pressure, home volume and, when a consumer wants detail,
// the busiest processes and a port scan at most every 5 s). While the history is on, a 10 s
// timer adds one point to a ring of the last hour. Readings run on a worker thread of the
// sampler's own (port scans on another), results reach the main thread by value.
//
// Process names come from the app with a window of that pid, else the kernel's name, else
// "pid N". Baselines are kept per process and start time, so a recycled pid starts afresh.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/foundation/clock.h"
#include "core/health/health_samples.h"
#include "core/health/listening_ports.h"

class QThread;

namespace tocka {

class FrontAppWatcher;
class ProcessQuitter;
class SystemStats;

struct HealthSnapshot {
    Date date = 0;
    std::optional<CPULoad> cpu;
    std::optional<MemoryUsage> memory;
    std::optional<MemoryPressure> pressure; // none: not reported by this kernel
    std::optional<StorageUsage> storage;
    std::string storageName;
    std::vector<ProcessUsage> topCPU;
    std::vector<ProcessUsage> topMemory;
    bool hasProcessDetail = false;
};

struct DevServer {
    ListeningPort port;
    std::string name;
    std::optional<std::string> folder;
    std::uint64_t startTime = 0; // of the process, when the scan saw it
    bool operator==(const DevServer&) const = default;
};

class HealthSampler : public QObject {
    Q_OBJECT
public:
    static constexpr int kLiveIntervalMs = 2000;
    static constexpr int kSecondSampleMs = 600;
    static constexpr double kPortScanSpacing = 5.0;
    static constexpr int kTopLimit = 6;

    struct Services {
        SystemStats* stats = nullptr;
        ProcessQuitter* quitter = nullptr;
        FrontAppWatcher* apps = nullptr; // may be null
        const Clock* clock = nullptr;    // null: the system clock
    };

    static HealthSampler& shared();
    explicit HealthSampler(Services services, QObject* parent = nullptr);
    ~HealthSampler() override;

    void addConsumer(const std::string& id, bool wantsDetail);
    void removeConsumer(const std::string& id);
    void setHistoryEnabled(bool on);
    void refreshPorts();
    // None when the request went out, else the message to show.
    std::optional<QString> quit(const DevServer& server);

    const std::optional<HealthSnapshot>& snapshot() const { return snapshot_; }
    const std::vector<HealthSample>& history() const { return history_; }
    const std::vector<DevServer>& devServers() const { return devServers_; }
    const std::vector<DevServer>& systemServers() const { return systemServers_; }
    bool portsLoaded() const { return portsLoaded_; }
    // Why the last scan could not list ports; none when it could.
    const std::optional<std::string>& portsFailure() const { return portsFailure_; }
    bool portsInFlight() const { return portsInFlight_; }
    bool sampling() const { return liveTimer_.isActive(); }
    bool historyRunning() const { return historyTimer_.isActive(); }
    // Names processes after the apps with a window of their pid from now on.
    void setFrontApps(FrontAppWatcher* apps) { services_.apps = apps; }
    // Port scans may be paused by benchmarks (TOCKA_HEALTH_NO_PORT_SCANS).
    void setPortScansPaused(bool paused) { portScansPaused_ = paused; }

    // One port scan's work off the main thread: the listeners from `stats`, each with its
    // process's name, folder (not for system services) and start time. Any thread.
    struct ServerScan {
        std::vector<DevServer> servers;
        std::optional<std::string> failure;
    };
    static ServerScan scanServers(SystemStats& stats);

signals:
    // After any published value changed.
    void changed();

private:
    struct Worker;
    void sampleLive();
    void sampleHistoryNow();
    void publishSnapshot(HealthSnapshot snapshot);
    void nameRows(std::vector<ProcessUsage>& rows) const;
    bool anyWantsDetail() const;
    // Tells the stats to close the files kept for process detail when no view wants it now.
    void releaseProcessFilesIfUnwanted(bool detailBefore);
    Date now() const;

    Services services_;
    std::map<std::string, bool> consumers_;
    QTimer liveTimer_;
    QTimer historyTimer_;
    std::optional<HealthSnapshot> snapshot_;
    std::vector<HealthSample> history_;
    std::vector<DevServer> devServers_, systemServers_;
    bool portsLoaded_ = false;
    std::optional<std::string> portsFailure_;
    bool portsInFlight_ = false;
    bool portScansPaused_ = false;
    Date lastPortsScan_ = -1e300;
    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;
    std::thread portThread_;
};

} // namespace tocka
