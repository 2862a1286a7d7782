/*
 * Keeps a stored count of clicks and hands it out in batches, with a storage class that reads and
 * writes three prefixed keys in a DefaultsStore. Recording adds to the count; reserving marks a
 * batch as in flight without subtracting it. The caller then ends the batch with confirm, which
 * subtracts it, or with fail, which leaves the count for a later try. After construction, one
 * mutex guards the flags, the reserved size and the queue's storage calls.
 */
#include "core/click/click_report_queue.h"

#include <algorithm>

#include "core/foundation/defaults_store.h"

namespace tocka {

UserDefaultsClickReportStorage::UserDefaultsClickReportStorage(std::shared_ptr<DefaultsStore> defaults_,
                                                               std::string prefix_)
    : defaults(std::move(defaults_)), prefix(std::move(prefix_)), pendingKey_(prefix + "pending"),
      lastReportKey_(prefix + "lastReportAt"), lastAttemptKey_(prefix + "lastAttemptAt") {}

std::int64_t UserDefaultsClickReportStorage::pendingClicks() const {
    // An absent value reads as 0, so a first run starts with nothing pending.
    return defaults->getInteger(pendingKey_).value_or(0);
}
void UserDefaultsClickReportStorage::setPendingClicks(std::int64_t value) {
    defaults->setInteger(pendingKey_, value);
}
std::optional<Date> UserDefaultsClickReportStorage::lastReportAt() const { return defaults->getDate(lastReportKey_); }
void UserDefaultsClickReportStorage::setLastReportAt(std::optional<Date> value) {
    if (value)
        defaults->setDate(lastReportKey_, *value);
    else
        defaults->remove(lastReportKey_);
}
std::optional<Date> UserDefaultsClickReportStorage::lastAttemptAt() const {
    return defaults->getDate(lastAttemptKey_);
}
void UserDefaultsClickReportStorage::setLastAttemptAt(std::optional<Date> value) {
    if (value)
        defaults->setDate(lastAttemptKey_, *value);
    else
        defaults->remove(lastAttemptKey_);
}

ClickReportQueue::ClickReportQueue(std::shared_ptr<ClickReportStorage> storage_, bool enabled)
    : storage(std::move(storage_)), enabled_(enabled) {
    if (!enabled) storage->setPendingClicks(0);
}

bool ClickReportQueue::enabled() const {
    std::lock_guard guard(lock);
    return enabled_;
}

void ClickReportQueue::setEnabled(bool flag) {
    {
        std::lock_guard guard(lock);
        enabled_ = flag;
    }
    if (!flag) {
        std::lock_guard guard(lock);
        storage->setPendingClicks(0);
        // With reserved at 0, a late confirm for the batch in flight subtracts nothing from clicks
        // recorded since. inFlight stays set, so reserve returns none until that confirm or fail
        // arrives.
        reserved = 0;
    }
}

void ClickReportQueue::record(std::int64_t count) {
    if (count <= 0) return;
    std::lock_guard guard(lock);
    if (!enabled_) return;
    const std::int64_t pending = storage->pendingClicks();
    // Capping the addend first keeps the sum below from overflowing, even for a huge count. With
    // 9,999,990 pending and a count of 50, the result is 10,000,000.
    const std::int64_t added = std::min(count, maxPending);
    // pending + added, capped; a stored count at or above the cap (or near overflow) stays capped.
    const std::int64_t next = pending >= maxPending ? maxPending : std::min(pending + added, maxPending);
    storage->setPendingClicks(next);
}

std::int64_t ClickReportQueue::pendingClicks() const {
    std::lock_guard guard(lock);
    return storage->pendingClicks();
}

void ClickReportQueue::clear() {
    std::lock_guard guard(lock);
    storage->setPendingClicks(0);
    reserved = 0;
}

std::optional<std::int64_t> ClickReportQueue::reserve(Date now) {
    std::lock_guard guard(lock);
    if (!enabled_ || inFlight) return std::nullopt;
    const std::int64_t pending = storage->pendingClicks();
    if (pending <= 0) return std::nullopt;
    for (std::optional<Date> date : {storage->lastReportAt(), storage->lastAttemptAt()}) {
        if (!date) continue;
        const TimeInterval elapsed = now - *date;
        // An elapsed time of 3599 s blocks and 3600 s passes; both dates must pass.
        if (elapsed >= 0 && elapsed < minimumInterval) return std::nullopt; // a future date does not block
    }
    inFlight = true;
    reserved = std::min(pending, maxBatch);
    return reserved;
}

void ClickReportQueue::confirm(std::int64_t sent, Date now) {
    std::lock_guard guard(lock);
    inFlight = false;
    // Clicks recorded while the batch was being sent stay pending: 100 reserved and sent, with 120
    // pending by now, leaves 20.
    const std::int64_t settled = std::min(reserved, std::max<std::int64_t>(sent, 0));
    const std::int64_t pending = storage->pendingClicks();
    storage->setPendingClicks(pending > settled ? pending - settled : 0);
    reserved = 0;
    storage->setLastReportAt(now);
    storage->setLastAttemptAt(std::nullopt);
}

void ClickReportQueue::fail(Date now) {
    std::lock_guard guard(lock);
    inFlight = false;
    reserved = 0;
    // The count is untouched, so the same clicks are offered again once the interval from this
    // attempt has passed.
    storage->setLastAttemptAt(now);
}

} // namespace tocka
