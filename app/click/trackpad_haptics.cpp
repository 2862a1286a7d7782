/*
 * Turns click events into timed pulses by passing every request as a task through one heap ordered
 * by due time. Callers stamp a task with the clock's time and queue it; the worker thread, or
 * runDue() in manual mode, takes the earliest due task, releases the lock and runs it. A running
 * event pulses at once or queues later pulses on the same heap. Planner and scan state belong to
 * the running task and need no lock.
 */
#include "app/click/trackpad_haptics.h"

#include <algorithm>
#include <chrono>

#include <QMetaObject>

namespace tocka {

TrackpadHaptics::TrackpadHaptics(HapticDevice& device, const Clock& clock, Mode mode, QObject* parent)
    : QObject(parent), device_(device), clock_(clock), mode_(mode) {
    // Events join only while fewer than 256 tasks wait, so their push fits the 288 reserved and
    // the vector does not grow on the event side.
    tasks_.reserve(kQueueCapacity + 32);
    device_.setArrivalHandler([this] { enqueue(now(Task::Kind::scan), false); });
    enqueue(now(Task::Kind::scan), false);
    if (mode_ == Mode::thread) worker_ = std::thread([this] { runWorker(); });
}

TrackpadHaptics::~TrackpadHaptics() {
    device_.setArrivalHandler({});
    {
        std::lock_guard guard(queueLock_);
        // Set under the lock, so the worker cannot check the flag, miss the notification and then
        // sleep. Tasks still queued are left unrun.
        stopping_ = true;
    }
    queueChanged_.notify_all();
    if (worker_.joinable()) worker_.join();
}

TrackpadHaptics::Task TrackpadHaptics::now(Task::Kind kind) const {
    Task task;
    task.kind = kind;
    task.due = clock_.uptime();
    return task;
}

bool TrackpadHaptics::enqueue(Task task, bool bounded) {
    {
        std::lock_guard guard(queueLock_);
        if (stopping_ || (bounded && tasks_.size() >= kQueueCapacity)) return false;
        task.order = nextOrder_++;
        tasks_.push_back(task);
        std::push_heap(tasks_.begin(), tasks_.end(), Later{});
    }
    queueChanged_.notify_one();
    return true;
}

void TrackpadHaptics::handleEvent(const HapticEvent& event, bool quiet) {
    Task task = now(Task::Kind::perform);
    task.event = event;
    task.quiet = quiet;
    // The planner gets the time the event came in, however long the task then waits in the queue.
    task.time = task.due;
    if (!enqueue(task, true)) droppedEvents_.fetch_add(1);
}

void TrackpadHaptics::updateSettings(const HapticSettings& settings) {
    Task task = now(Task::Kind::settings);
    task.settings = settings;
    enqueue(task, false);
}

void TrackpadHaptics::testPulse() {
    const Task start = now(Task::Kind::actuate);
    for (double offset : kTestPattern) {
        Task task = start;
        task.due = start.due + offset;
        enqueue(task, false);
    }
}

Availability TrackpadHaptics::available() const {
    return devices_.isEmpty() ? Availability::no(QStringLiteral("no haptic device")) : Availability::yes();
}

void TrackpadHaptics::runDue() {
    if (mode_ != Mode::manual) return;
    for (;;) {
        Task task;
        {
            std::lock_guard guard(queueLock_);
            if (tasks_.empty() || tasks_.front().due > clock_.uptime()) return;
            std::pop_heap(tasks_.begin(), tasks_.end(), Later{});
            task = tasks_.back();
            tasks_.pop_back();
        }
        run(task);
    }
}

std::size_t TrackpadHaptics::pendingTasks() const {
    std::lock_guard guard(queueLock_);
    return tasks_.size();
}

void TrackpadHaptics::runWorker() {
    std::unique_lock lock(queueLock_);
    for (;;) {
        if (stopping_) return;
        if (tasks_.empty()) {
            queueChanged_.wait(lock);
            continue;
        }
        const double wait = tasks_.front().due - clock_.uptime();
        if (wait > 0) {
            // A task queued meanwhile wakes this wait early, and the loop works out the delay
            // again from the new front.
            queueChanged_.wait_for(lock, std::chrono::duration<double>(wait));
            continue;
        }
        std::pop_heap(tasks_.begin(), tasks_.end(), Later{});
        const Task task = tasks_.back();
        tasks_.pop_back();
        // Running a task may queue more, and enqueue() takes this same non-recursive lock.
        lock.unlock();
        run(task);
        lock.lock();
    }
}

void TrackpadHaptics::run(const Task& task) {
    switch (task.kind) {
    case Task::Kind::perform:
        perform(task.event, task.quiet, task.time);
        break;
    case Task::Kind::settings:
        planner_.settings = task.settings;
        break;
    case Task::Kind::actuate:
        actuateAll();
        break;
    case Task::Kind::scan:
        scanDevices();
        break;
    }
}

void TrackpadHaptics::perform(const HapticEvent& event, bool quiet, double time) {
    const HapticPulses pulses = planner_.plan(event, quiet, time);
    for (double offset : pulses) {
        if (offset > 0) {
            Task later = now(Task::Kind::actuate);
            later.due += offset;
            enqueue(later, false);
        } else {
            actuateAll();
        }
    }
}

void TrackpadHaptics::actuateAll() {
    // After a scan at 100 s that found nothing, a pulse at 105 s is dropped without a scan and one
    // at 111 s scans first.
    if (!anyOpen_ && clock_.uptime() - lastScan_ > kRescanInterval) scanDevices();
    if (!anyOpen_) {
        droppedPulses_.fetch_add(1);
        return;
    }
    if (!device_.pulseAll()) scanDevices(); // a device went away or failed: look again
}

void TrackpadHaptics::scanDevices() {
    lastScan_ = clock_.uptime();
    const QStringList names = device_.scan();
    anyOpen_ = !names.isEmpty();
    // devices_ belongs to the object's own thread, so the names travel there by a queued call,
    // which Qt discards if the object is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, names] {
            if (devices_ == names) return;
            devices_ = names;
            emit devicesChanged();
        },
        Qt::QueuedConnection);
}

} // namespace tocka
