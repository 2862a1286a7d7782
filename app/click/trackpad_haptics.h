#pragma once
// Makes the pointing devices pulse: plans the pulses of each haptic event with a
// HapticPlanner and plays them on every device the HapticDevice port opened.
//
// All device work, the planner and the scan bookkeeping live on one serial queue of timed
// tasks ("tocka.haptics"). The event side only reads the clock and queues a task under a short
// lock, without allocating; when the queue is full (kQueueCapacity tasks, far beyond any real
// click rate) further events are dropped rather than waited for. A pulse with no device open is
// dropped too, and the service says so through available().
//
// The queue normally runs on its own thread. A service made with Mode::manual has no thread:
// the tasks run when runDue() is called, at the injected clock's time (for tests).

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>
#include <QStringList>

#include "core/click/haptic_planner.h"
#include "core/foundation/clock.h"
#include "platform/ports/availability.h"
#include "platform/ports/haptic_device.h"

namespace tocka {

class TrackpadHaptics : public QObject {
    Q_OBJECT
public:
    enum class Mode { thread, manual };

    // Pending tasks beyond which handleEvent drops events.
    static constexpr std::size_t kQueueCapacity = 256;
    // With no device open, a pulse rescans at most this often.
    static constexpr double kRescanInterval = 10.0;
    // The test pattern's pulse times.
    static constexpr std::array<double, 7> kTestPattern{0, 0.12, 0.24, 0.36, 0.48, 0.9, 0.99};

    // The settings the service starts with (haptics off until the preferences say otherwise).
    static HapticSettings initialSettings() { return HapticSettings{}; }

    // Queues a first scan and follows device arrivals. `device` must outlive the service.
    explicit TrackpadHaptics(HapticDevice& device, const Clock& clock = Clock::system(),
                             Mode mode = Mode::thread, QObject* parent = nullptr);
    ~TrackpadHaptics() override;
    TrackpadHaptics(const TrackpadHaptics&) = delete;
    TrackpadHaptics& operator=(const TrackpadHaptics&) = delete;

    // Plans and plays the pulses of `event`; `quiet` while the output decision mutes sound.
    // Any thread; returns at once.
    void handleEvent(const HapticEvent& event, bool quiet);
    // Replaces the planner's settings (its gap time and notch count stay). Returns at once.
    void updateSettings(const HapticSettings& settings);
    // Plays five even taps and a double tap, whatever the settings. Returns at once.
    void testPulse();

    // Main thread: display names of the open devices, in discovery order, as of the last scan.
    QStringList devices() const { return devices_; }
    // Main thread: not available with "no haptic device" while no device is open.
    Availability available() const;
    // Pulses that found no device to play on, and events dropped because the queue was full.
    std::uint64_t droppedPulses() const { return droppedPulses_.load(); }
    std::uint64_t droppedEvents() const { return droppedEvents_.load(); }

    // Manual mode: runs every task due at the clock's time, in due order (earliest first, then
    // in the order queued), including tasks those tasks queue for now.
    void runDue();
    // Manual mode: tasks waiting, due or not.
    std::size_t pendingTasks() const;

signals:
    // The devices list changed (main thread).
    void devicesChanged();

private:
    struct Task {
        enum class Kind { perform, settings, actuate, scan } kind = Kind::actuate;
        double due = 0;
        std::uint64_t order = 0;
        HapticEvent event{};
        bool quiet = false;
        double time = 0;
        HapticSettings settings{};
    };
    struct Later {
        bool operator()(const Task& a, const Task& b) const {
            return a.due != b.due ? a.due > b.due : a.order > b.order;
        }
    };

    // A task of `kind` due now.
    Task now(Task::Kind kind) const;
    // Queues a task; false when the queue is full and `bounded`.
    bool enqueue(Task task, bool bounded);
    void runWorker();
    void run(const Task& task);
    void perform(const HapticEvent& event, bool quiet, double time);
    void actuateAll();
    void scanDevices();

    HapticDevice& device_;
    const Clock& clock_;
    const Mode mode_;

    // The queue (a heap by due time), shared with the callers.
    mutable std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::vector<Task> tasks_;
    std::uint64_t nextOrder_ = 0;
    bool stopping_ = false;
    std::thread worker_;

    // Queue state: touched only by the task being run.
    HapticPlanner planner_{initialSettings()};
    double lastScan_ = -std::numeric_limits<double>::infinity();
    bool anyOpen_ = false;

    std::atomic<std::uint64_t> droppedPulses_{0};
    std::atomic<std::uint64_t> droppedEvents_{0};

    // Main thread.
    QStringList devices_;
};

} // namespace tocka
