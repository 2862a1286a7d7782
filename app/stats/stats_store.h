#pragma once
// The app's one holder of the click statistics. Counts arrive from the tap thread (one map
// update under a short lock, one flag store, no I/O); the file "stats.json" in the app's data
// folder is written in the background: once a minute while something changed, at once after a
// reset or a finished recording, and at termination.
//
// A "stats.json" that exists but cannot be read or decoded is kept: before the first save
// replaces it, it is renamed to "stats.json.unreadable-<UTC time>" beside it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "core/foundation/calendar.h"
#include "core/foundation/clock.h"
#include "core/foundation/locked.h"
#include "core/stats/click_stats.h"

class QTimer;

namespace tocka {

class StatsStore {
public:
    static constexpr int kSaveIntervalMs = 60'000;
    // How long the termination save waits for its write.
    static constexpr TimeInterval kTerminationWait = 2.0;
    // Days whose per-app counts are kept in the file.
    static constexpr std::int64_t kAppDetailDays = 400;

    // Reads `fileURL`; a missing or unloadable file gives the empty statistics. The calendar
    // decides what "today" is: without one, the calendar of the zone the user is in at each
    // call (CalendarHelper::current), so day keys follow a time-zone change while tocka runs;
    // a given calendar (tests) stays fixed.
    explicit StatsStore(std::filesystem::path fileURL, const Clock& clock = Clock::system(),
                        std::optional<CalendarHelper> calendar = std::nullopt, int saveIntervalMs = kSaveIntervalMs);
    // Finishes the writes already handed to the writer.
    ~StatsStore();
    StatsStore(const StatsStore&) = delete;
    StatsStore& operator=(const StatsStore&) = delete;

    // The process's store over "stats.json" in the app's data folder; created on first use, on
    // any thread, and never destroyed.
    static StatsStore& shared();

    // Starts the repeating save timer (main thread, once; later calls do nothing).
    void startTimer();

    // Tap thread. Counts one press for today.
    void recordClick(MouseButton button, std::optional<StatsData::FrontApp> frontApp);
    // Tap thread. Adds scroll ticks to today (counts below 1 change nothing).
    void recordScroll(std::int64_t ticks);
    // Adds a finished recording and saves at once.
    void addRecording(double seconds);
    // Replaces the statistics with the empty value and saves at once.
    void reset();

    // Hands a copy to the background writer when something changed since the last save began.
    void saveIfDirty();
    // The termination save: saveIfDirty, then waits for the writes (at most kTerminationWait).
    // Returns false when they did not finish in time.
    bool saveAtTermination();
    // Waits until every write handed to the writer so far has finished; false on timeout.
    bool waitForWrites(TimeInterval timeout);

    // A copy of the current statistics (one hold of the lock for the whole copy).
    StatsData data() const { return data_.read(); }
    // Brings `target` to the current statistics in short holds of the lock, so a year of
    // per-app counts never keeps the tap thread waiting long. An empty target (a first copy) is
    // filled kCopyBatchDays days per hold first; then one last hold walks every day, leaving the
    // days `target` already has equal and replacing, adding or removing the others. The result
    // is one consistent state, the one of that last hold. A target kept from an earlier copy
    // (a view's copy two seconds old) costs only that walk and the days that changed.
    void copyInto(StatsData& target) const;
    static constexpr std::size_t kCopyBatchDays = 64;
    // Goes up with every change of the statistics (counts, recordings, a reset); any thread.
    // Read it before data(): a copy taken after reading a revision holds at least that state, so
    // a viewer that copies only when the revision moved never misses a change.
    std::uint64_t revision() const { return revision_.load(std::memory_order_acquire); }
    // The calendar the store counts days in now; the statistics views ask with the same one.
    std::shared_ptr<const CalendarHelper> calendar() const;
    const std::filesystem::path& fileURL() const { return fileURL_; }

private:
    void markDirty();
    void writerLoop();
    bool write(const StatsData& copy);
    bool moveUnreadableAside();

    Locked<StatsData> data_;
    std::atomic<std::uint64_t> revision_{0};
    Locked<bool> dirty_{false};
    std::unique_ptr<QTimer> timer_;
    const std::filesystem::path fileURL_;
    const Clock& clock_;
    const std::shared_ptr<const CalendarHelper> fixedCalendar_; // none: follow the current zone
    const int saveIntervalMs_;

    // The serial background writer: copies are written one at a time in the order handed over.
    std::mutex writerLock_;
    std::condition_variable writerWake_;
    std::condition_variable writerDone_;
    std::deque<StatsData> pending_;
    std::uint64_t handedOver_ = 0;
    std::uint64_t finished_ = 0;
    bool stopping_ = false;
    bool keepUnreadable_ = false; // the file found at start must be moved aside first (writer only)
    std::thread writer_;
};

} // namespace tocka
