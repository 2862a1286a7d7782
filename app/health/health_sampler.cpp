/*
 * Turns system readings into published snapshots, a history and server lists, with the slow work
 * kept off the main thread. Main-thread timers queue a job on the worker object's thread. The job
 * compares counters with the baselines kept there and posts its result to the application object,
 * where a main-thread lambda stores it and emits changed(). Port scans follow the same route from
 * a separate std::thread, one at a time. Queue order matters: resets and releases are posted to
 * the same worker so that they run after sampling jobs already waiting.
 */
#include "app/health/health_sampler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include "platform/linux/pidfd_process_quitter.h"
#include "platform/linux/proc_system_stats.h"
#include "platform/linux/x11_window_closer.h"
#include "platform/ports/front_app_watcher.h"
#include "platform/ports/process_quitter.h"
#include "platform/ports/system_stats.h"

namespace tocka {

// What the worker thread alone touches: the baselines and the history ring.
struct HealthSampler::Worker : QObject {
    SystemStats* stats = nullptr;
    std::optional<CPUTicks> lastTicks;
    // Kept between snapshots, so when two tick readings yield no load the previous figure is shown
    // again instead of a gap.
    std::optional<CPULoad> lastCPU;
    // Keyed by pid and start time, so a recycled pid starts afresh.
    std::map<std::pair<std::int32_t, std::uint64_t>, std::uint64_t> lastProcessTimes;
    std::optional<Date> lastProcessDate;
    // Separate from lastTicks, so a history point covers the time since the previous history
    // reading, and resetLive() does not disturb it.
    std::optional<CPUTicks> historyTicks;
    HealthRing<HealthSample> ring{HealthSample::historyCapacity};

    // CPU and process loads are differences between two readings, so the first call after a reset
    // only sets baselines: cpu is none and every process shows 0 percent.
    HealthSnapshot makeSnapshot(bool detail, Date now) {
        if (auto ticks = stats->cpuTicks()) {
            if (lastTicks) {
                if (auto load = CPULoad::between(*lastTicks, *ticks)) lastCPU = load;
            }
            lastTicks = ticks;
        }
        HealthSnapshot s;
        s.date = now;
        if (auto volume = stats->homeVolume()) {
            s.storage = volume->usage;
            s.storageName = volume->name;
        }
        if (detail) {
            const std::vector<SystemStats::ProcessTimes> times = stats->processTimes();
            // Zero when there is no earlier detailed snapshot; no process has a baseline then
            // either, so the percentage is not computed from it.
            const double elapsed = lastProcessDate ? now - *lastProcessDate : 0.0;
            std::vector<ProcessUsage> rows;
            rows.reserve(times.size());
            for (const auto& t : times) {
                auto previous = lastProcessTimes.find({t.pid, t.startTime});
                const double percent =
                    previous != lastProcessTimes.end() ? ProcessCPU::percent(previous->second, t.cpuNanos, elapsed) : 0.0;
                // The name stays empty here and is looked up below only for the rows that reach a
                // top list, which spares a lookup for every process on the system.
                rows.push_back({t.pid, std::string(), percent, t.footprint, std::nullopt});
            }
            // Must be read before lastProcessDate is set below: it is false for the first detailed
            // snapshot, whose percentages are all 0, and true from the second on.
            s.hasProcessDetail = lastProcessDate.has_value();
            // Rebuilt from this reading alone, so processes that have exited drop out and the map
            // does not grow.
            lastProcessTimes.clear();
            for (const auto& t : times) lastProcessTimes.emplace(std::pair{t.pid, t.startTime}, t.cpuNanos);
            lastProcessDate = now;
            s.topCPU = ProcessUsage::topCPU(rows, kTopLimit);
            s.topMemory = ProcessUsage::topMemory(rows, kTopLimit);
            for (auto* list : {&s.topCPU, &s.topMemory})
                for (ProcessUsage& row : *list)
                    row.name = stats->processName(row.pid).value_or("pid " + std::to_string(row.pid));
        }
        s.cpu = lastCPU;
        s.memory = stats->memory();
        s.pressure = stats->memoryPressure();
        return s;
    }

    // Queued when the last consumer leaves. Without it, the first snapshot of the next showing
    // would average the load over the whole time nothing was watching. The history ring and its
    // baseline stay.
    void resetLive() {
        lastProcessTimes.clear();
        lastProcessDate.reset();
        lastTicks.reset();
        lastCPU.reset();
    }

    // The ring's points when one was added, else none.
    std::optional<std::vector<HealthSample>> sampleHistory(Date now) {
        auto ticks = stats->cpuTicks();
        if (!ticks) return std::nullopt;
        std::optional<std::vector<HealthSample>> out;
        if (historyTicks) {
            if (auto load = CPULoad::between(*historyTicks, *ticks)) {
                auto memory = stats->memory();
                // The load needs two tick readings to exist, but a missing memory reading does not
                // hold the point back; it is stored as 0.
                ring.append({now, load->total, memory ? memory->usedFraction() : 0.0});
                out = ring.items();
            }
        }
        historyTicks = ticks;
        return out;
    }
};

HealthSampler& HealthSampler::shared() {
    static HealthSampler* sampler = [] {
        static ProcSystemStats stats;
        static PidfdProcessQuitter quitter([](std::int32_t pid) { return stats.processStartTime(pid); },
                                           [](std::int32_t pid) { return X11WindowCloser::closeWindowsOf(pid); });
        auto* s = new HealthSampler(Services{&stats, &quitter, nullptr, nullptr});
        // The presence of the variable is what counts; setting it to an empty value pauses the
        // scans too.
        if (qEnvironmentVariableIsSet("TOCKA_HEALTH_NO_PORT_SCANS")) s->setPortScansPaused(true);
        return s;
    }();
    return *sampler;
}

HealthSampler::HealthSampler(Services services, QObject* parent) : QObject(parent), services_(services) {
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("tocka.health.sampler"));
    worker_ = new Worker;
    worker_->stats = services_.stats;
    // The worker was created without a parent because Qt does not move an object that has one to
    // another thread; its deletion is tied to the thread's end instead.
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start(QThread::LowPriority);
    liveTimer_.setInterval(kLiveIntervalMs);
    liveTimer_.setTimerType(Qt::CoarseTimer);
    connect(&liveTimer_, &QTimer::timeout, this, [this] { sampleLive(); });
    historyTimer_.setInterval(int(HealthSample::historyInterval * 1000));
    historyTimer_.setTimerType(Qt::CoarseTimer);
    connect(&historyTimer_, &QTimer::timeout, this, [this] { sampleHistoryNow(); });
}

// Queued jobs hold a raw worker pointer and the port thread a raw stats pointer, so both threads
// must end before members go. Destroying a std::thread that is still joinable would terminate the
// program. A scan in progress makes this wait.
HealthSampler::~HealthSampler() {
    thread_->quit();
    thread_->wait();
    if (portThread_.joinable()) portThread_.join();
}

Date HealthSampler::now() const { return (services_.clock ? *services_.clock : Clock::system()).now(); }

bool HealthSampler::anyWantsDetail() const {
    for (const auto& [id, detail] : consumers_)
        if (detail) return true;
    return false;
}

void HealthSampler::addConsumer(const std::string& id, bool wantsDetail) {
    // Taken before the map changes, since the code below acts on the switch between wanting and
    // not wanting detail. Adding an id again just replaces its wish.
    const bool detailBefore = anyWantsDetail();
    consumers_[id] = wantsDetail;
    releaseProcessFilesIfUnwanted(detailBefore);
    if (!liveTimer_.isActive()) liveTimer_.start();
    // The first consumer, or the first one to want detail, gets a reading now and another 600 ms
    // later. The second gives the loads a baseline to compare with, so figures appear without
    // waiting for the 2 s timer.
    if (consumers_.size() == 1 || (wantsDetail && !detailBefore)) {
        sampleLive();
        QTimer::singleShot(kSecondSampleMs, this, [this] {
            // The consumers may all have left during the 600 ms.
            if (!consumers_.empty()) sampleLive();
        });
    }
}

void HealthSampler::releaseProcessFilesIfUnwanted(bool detailBefore) {
    // Acts only when the last wish for detail goes away; if two views want detail and one leaves,
    // nothing is released.
    if (!detailBefore || anyWantsDetail()) return;
    // The files kept open for process detail are let go once no view shows it; queued behind
    // any snapshot still in flight, so none opens them again afterwards.
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker_, [worker] { worker->stats->releaseProcessFiles(); }, Qt::QueuedConnection);
}

void HealthSampler::removeConsumer(const std::string& id) {
    const bool detailBefore = anyWantsDetail();
    consumers_.erase(id);
    releaseProcessFilesIfUnwanted(detailBefore);
    if (!consumers_.empty()) return;
    liveTimer_.stop();
    Worker* worker = worker_;
    // Queued behind any snapshot still waiting, which would otherwise set the baselines again
    // after the reset. The last published snapshot_ stays readable.
    QMetaObject::invokeMethod(worker_, [worker] { worker->resetLive(); }, Qt::QueuedConnection);
}

void HealthSampler::sampleLive() {
    // The wish for detail and the time are read here and passed by value, because consumers_
    // belongs to the main thread.
    const bool detail = anyWantsDetail();
    Worker* worker = worker_;
    QPointer<HealthSampler> self(this);
    const Date at = now();
    QMetaObject::invokeMethod(
        worker_,
        [worker, self, detail, at] {
            HealthSnapshot s = worker->makeSnapshot(detail, at);
            QMetaObject::invokeMethod(
                qApp,
                [self, s = std::move(s)]() mutable {
                    if (self) self->publishSnapshot(std::move(s));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // The check runs only on live samples, so the real spacing is a multiple of the timer: after a
    // scan at 0 s, the ticks at 2 s and 4 s are too early and the one at 6 s scans.
    if (detail && now() - lastPortsScan_ >= kPortScanSpacing && !portScansPaused_) refreshPorts();
}

void HealthSampler::nameRows(std::vector<ProcessUsage>& rows) const {
    if (!services_.apps) return;
    std::map<qint64, AppInfo> byPid;
    for (const AppInfo& app : services_.apps->runningApps())
        if (app.pid > 0) byPid.emplace(app.pid, app);
    for (ProcessUsage& row : rows) {
        auto it = byPid.find(row.pid);
        if (it == byPid.end()) continue;
        if (!it->second.name.isEmpty()) row.name = it->second.name.toStdString();
        row.bundleID = it->second.id.toStdString();
    }
}

void HealthSampler::publishSnapshot(HealthSnapshot s) {
    nameRows(s.topCPU);
    nameRows(s.topMemory);
    snapshot_ = std::move(s);
    emit changed();
}

void HealthSampler::setHistoryEnabled(bool on) {
    if (on) {
        if (historyTimer_.isActive()) return;
        historyTimer_.start();
        // Sets the tick baseline at once, so the first point comes after one interval instead of
        // two.
        sampleHistoryNow();
        return;
    }
    historyTimer_.stop();
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_,
        [worker] {
            worker->ring.removeAll();
            worker->historyTicks.reset();
        },
        Qt::QueuedConnection);
    history_.clear();
    emit changed();
}

void HealthSampler::sampleHistoryNow() {
    Worker* worker = worker_;
    QPointer<HealthSampler> self(this);
    const Date at = now();
    QMetaObject::invokeMethod(
        worker_,
        [worker, self, at] {
            auto items = worker->sampleHistory(at);
            // No point was added, so the published history stands and no signal goes out.
            if (!items) return;
            QMetaObject::invokeMethod(
                qApp,
                [self, items = std::move(*items)]() mutable {
                    // A point that arrives after the history was switched off is dropped.
                    if (!self || !self->historyTimer_.isActive()) return;
                    self->history_ = std::move(items);
                    emit self->changed();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

HealthSampler::ServerScan HealthSampler::scanServers(SystemStats& stats) {
    SystemStats::PortScan scan = stats.listeningPorts();
    ServerScan out;
    out.failure = std::move(scan.failure);
    out.servers.reserve(scan.ports.size());
    for (ListeningPort& port : scan.ports) {
        DevServer server;
        server.name = stats.processName(port.pid).value_or(port.command);
        if (!port.isSystemService()) server.folder = stats.processFolder(port.pid);
        server.startTime = stats.processStartTime(port.pid).value_or(0);
        // Moved last, because the lines above still read the port's pid and command.
        server.port = std::move(port);
        out.servers.push_back(std::move(server));
    }
    return out;
}

void HealthSampler::refreshPorts() {
    // A request made during a scan is dropped, not queued. The flag is set here and cleared by the
    // publishing lambda, both on the main thread, so it needs no lock.
    if (portsInFlight_) return;
    portsInFlight_ = true;
    lastPortsScan_ = now();
    if (portThread_.joinable()) portThread_.join(); // the last scan has published: it ended
    SystemStats* stats = services_.stats;
    QPointer<HealthSampler> self(this);
    // The worker may be reading the same stats object meanwhile, so its implementation has to
    // allow calls from two threads.
    portThread_ = std::thread([stats, self] {
        ServerScan scan = scanServers(*stats);
        QMetaObject::invokeMethod(
            qApp,
            [self, servers = std::move(scan.servers), failure = std::move(scan.failure)]() mutable {
                if (!self) return;
                self->portsInFlight_ = false;
                // Set after a failed scan as well; portsFailure_ tells the two apart.
                self->portsLoaded_ = true;
                self->portsFailure_ = std::move(failure);
                self->devServers_.clear();
                self->systemServers_.clear();
                for (DevServer& s : servers) {
                    if (self->services_.apps) {
                        for (const AppInfo& app : self->services_.apps->runningApps())
                            if (app.pid == s.port.pid && !app.name.isEmpty()) s.name = app.name.toStdString();
                    }
                    (s.port.isSystemService() ? self->systemServers_ : self->devServers_).push_back(std::move(s));
                }
                emit self->changed();
            },
            Qt::QueuedConnection);
    });
}

std::optional<QString> HealthSampler::quit(const DevServer& server) {
    const QString name = QString::fromStdString(server.name);
    if (!services_.quitter) return QStringLiteral("Couldn't quit %1 (it may have already stopped).").arg(name);
    // The start time seen by the scan goes along with the pid, since the pid alone could by now
    // belong to another process.
    switch (services_.quitter->quit(server.port.pid, server.startTime)) {
    case ProcessQuitter::Outcome::sent: {
        QTimer::singleShot(1000, this, [this] {
            // If a scan is in flight, refreshPorts() returns at once and this value remains, so a
            // later detailed live sample finds the spacing met and scans again.
            lastPortsScan_ = -1e300;
            refreshPorts();
        });
        return std::nullopt;
    }
    case ProcessQuitter::Outcome::notPermitted:
        return name + QStringLiteral(" belongs to another user, so tocka can't quit it.");
    case ProcessQuitter::Outcome::gone:
    case ProcessQuitter::Outcome::failed:
        return QStringLiteral("Couldn't quit %1 (it may have already stopped).").arg(name);
    }
    return std::nullopt;
}

} // namespace tocka
