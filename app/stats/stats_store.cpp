#include "app/stats/stats_store.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#include <QTimer>

#include "core/foundation/app_config.h"
#include "core/foundation/atomic_file.h"

namespace tocka {

StatsStore::StatsStore(std::filesystem::path fileURL, const Clock& clock, std::optional<CalendarHelper> calendar,
                       int saveIntervalMs)
    : fileURL_(std::move(fileURL)),
      clock_(clock),
      fixedCalendar_(calendar ? std::make_shared<const CalendarHelper>(std::move(*calendar)) : nullptr),
      saveIntervalMs_(saveIntervalMs) {
    AtomicFile::removeLeftovers(fileURL_);
    AtomicFile::ReadResult file = AtomicFile::read(fileURL_);
    switch (file.outcome) {
    case AtomicFile::ReadResult::Outcome::missing:
        break;
    case AtomicFile::ReadResult::Outcome::read:
        if (auto loaded = StatsData::fromFileText(file.text)) data_.write(std::move(*loaded));
        else keepUnreadable_ = true;
        break;
    case AtomicFile::ReadResult::Outcome::failed:
        keepUnreadable_ = true;
        break;
    }
    writer_ = std::thread([this] { writerLoop(); });
}

StatsStore::~StatsStore() {
    {
        std::lock_guard guard(writerLock_);
        stopping_ = true;
    }
    writerWake_.notify_all();
    writer_.join();
}

StatsStore& StatsStore::shared() {
    // Never destroyed: the tap thread may still count while the process exits.
    static StatsStore* store = new StatsStore(AppConfig::appSupportFolder() / "stats.json");
    return *store;
}

void StatsStore::startTimer() {
    if (timer_) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(saveIntervalMs_);
    // A coarse timer lets the system batch the wake-up with others (a few seconds of slack).
    timer_->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { saveIfDirty(); });
    timer_->start();
}

std::shared_ptr<const CalendarHelper> StatsStore::calendar() const {
    return fixedCalendar_ ? fixedCalendar_ : CalendarHelper::current();
}

void StatsStore::recordClick(MouseButton button, std::optional<StatsData::FrontApp> frontApp) {
    const Date now = clock_.now();
    const std::shared_ptr<const CalendarHelper> days = calendar();
    data_.modify([&](StatsData& data) { data.recordClick(button, frontApp, now, *days); });
    markDirty();
}

void StatsStore::recordScroll(std::int64_t ticks) {
    if (ticks < 1) return;
    const Date now = clock_.now();
    const std::shared_ptr<const CalendarHelper> days = calendar();
    data_.modify([&](StatsData& data) { data.recordScroll(ticks, now, *days); });
    markDirty();
}

void StatsStore::addRecording(double seconds) {
    data_.modify([&](StatsData& data) { data.addRecording(seconds); });
    markDirty();
    saveIfDirty();
}

void StatsStore::reset() {
    data_.write(StatsData{});
    markDirty();
    saveIfDirty();
}

namespace {

using DayMap = std::map<std::string, DayStats, std::less<>>;

// Makes `target` hold the days of `source` from `from` on, `limit` of them at most (all without
// a limit), replacing only the ones that differ. With `removeOthers`, days `target` has that
// `source` lacks (in that stretch) go too. Returns the key of the last day handled.
std::optional<std::string> syncDays(DayMap& target, const DayMap& source, DayMap::const_iterator from,
                                    std::optional<std::size_t> limit, bool removeOthers) {
    auto t = from == source.begin() ? target.begin()
             : from == source.end()  ? target.end()
                                     : target.lower_bound(from->first);
    std::optional<std::string> last;
    std::size_t handled = 0;
    for (auto s = from; s != source.end() && (!limit || handled < *limit); ++s, ++handled) {
        while (removeOthers && t != target.end() && t->first < s->first) t = target.erase(t);
        if (t != target.end() && t->first == s->first) {
            if (!(t->second == s->second)) t->second = s->second;
            ++t;
        } else {
            t = std::next(target.emplace_hint(t, s->first, s->second));
        }
        last = s->first;
    }
    if (removeOthers && !limit) target.erase(t, target.end());
    return last;
}

} // namespace

void StatsStore::copyInto(StatsData& target) const {
    if (target.days.empty()) {
        // Batches: each hold brings the next days over; the last hold below makes it exact.
        std::optional<std::string> after;
        for (;;) {
            after = data_.inspect([&](const StatsData& source) {
                const auto from = after ? source.days.upper_bound(*after) : source.days.begin();
                return syncDays(target.days, source.days, from, kCopyBatchDays, false);
            });
            if (!after) break;
        }
    }
    data_.inspect([&](const StatsData& source) {
        syncDays(target.days, source.days, source.days.begin(), std::nullopt, true);
        if (target.appNames != source.appNames) target.appNames = source.appNames;
        target.recordingSeconds = source.recordingSeconds;
        target.recordingsCount = source.recordingsCount;
    });
}

void StatsStore::markDirty() {
    // After the change itself, so a reader that sees the new revision copies the new state.
    revision_.fetch_add(1, std::memory_order_release);
    dirty_.write(true);
}

void StatsStore::saveIfDirty() {
    // Clear the flag before taking the copy: a change made while the copy is written marks the
    // store dirty again and goes out with the next save.
    const bool wasDirty = dirty_.modify([](bool& dirty) { return std::exchange(dirty, false); });
    if (!wasDirty) return;
    StatsData copy = data_.read();
    // In the file, days beyond the last 400 keep their counts but lose their per-app detail.
    copy.trimAppDetail(clock_.now(), kAppDetailDays, *calendar());
    {
        std::lock_guard guard(writerLock_);
        pending_.push_back(std::move(copy));
        ++handedOver_;
    }
    writerWake_.notify_all();
}

bool StatsStore::saveAtTermination() {
    saveIfDirty();
    return waitForWrites(kTerminationWait);
}

bool StatsStore::waitForWrites(TimeInterval timeout) {
    std::unique_lock lk(writerLock_);
    const std::uint64_t target = handedOver_;
    return writerDone_.wait_for(lk, std::chrono::duration<double>(timeout), [&] { return finished_ >= target; });
}

void StatsStore::writerLoop() {
    // Background work: below the app's other threads.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    std::unique_lock lk(writerLock_);
    for (;;) {
        writerWake_.wait(lk, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return; // stopping, everything written
        StatsData copy = std::move(pending_.front());
        pending_.pop_front();
        lk.unlock();
        const bool ok = write(copy);
        // A failed write keeps the store dirty, so the next save tries again with the whole
        // current value.
        if (!ok) dirty_.write(true);
        lk.lock();
        ++finished_;
        writerDone_.notify_all();
    }
}

bool StatsStore::write(const StatsData& copy) {
    const std::optional<std::string> text = copy.fileText();
    if (!text) return false;
    if (keepUnreadable_) {
        if (!moveUnreadableAside()) return false; // never replace a file we could not keep
        keepUnreadable_ = false;
    }
    return AtomicFile::write(fileURL_, *text, 0600).ok;
}

bool StatsStore::moveUnreadableAside() {
    if (AtomicFile::moveAside(fileURL_, clock_.now())) return true;
    return errno == ENOENT; // gone meanwhile: nothing left to keep
}

} // namespace tocka
