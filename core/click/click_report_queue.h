#pragma once
// The anonymous click counter's pending count and its reporting rules. Every press adds to a
// stored pending count; about once an hour at most a batch is reserved, sent, then confirmed
// or failed. The count and the two report dates persist in a ClickReportStorage.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/foundation/clock.h"

namespace tocka {

class DefaultsStore;

class ClickReportStorage {
public:
    virtual ~ClickReportStorage() = default;
    virtual std::int64_t pendingClicks() const = 0;
    virtual void setPendingClicks(std::int64_t value) = 0;
    virtual std::optional<Date> lastReportAt() const = 0;
    virtual void setLastReportAt(std::optional<Date> value) = 0;
    virtual std::optional<Date> lastAttemptAt() const = 0;
    virtual void setLastAttemptAt(std::optional<Date> value) = 0;
};

// Keeps the three values in memory; persists nothing.
class InMemoryClickReportStorage final : public ClickReportStorage {
public:
    std::int64_t pendingClicks() const override { return pending_; }
    void setPendingClicks(std::int64_t value) override { pending_ = value; }
    std::optional<Date> lastReportAt() const override { return lastReport_; }
    void setLastReportAt(std::optional<Date> value) override { lastReport_ = value; }
    std::optional<Date> lastAttemptAt() const override { return lastAttempt_; }
    void setLastAttemptAt(std::optional<Date> value) override { lastAttempt_ = value; }

private:
    std::int64_t pending_ = 0;
    std::optional<Date> lastReport_;
    std::optional<Date> lastAttempt_;
};

// Over the user defaults: keys `prefix` + "pending" (integer), "lastReportAt" and
// "lastAttemptAt" (dates; none removes the key).
class UserDefaultsClickReportStorage final : public ClickReportStorage {
public:
    UserDefaultsClickReportStorage(std::shared_ptr<DefaultsStore> defaults, std::string prefix);

    std::int64_t pendingClicks() const override;
    void setPendingClicks(std::int64_t value) override;
    std::optional<Date> lastReportAt() const override;
    void setLastReportAt(std::optional<Date> value) override;
    std::optional<Date> lastAttemptAt() const override;
    void setLastAttemptAt(std::optional<Date> value) override;

private:
    std::shared_ptr<DefaultsStore> defaults;
    std::string prefix;
    // Full keys, built once so a recorded click allocates nothing.
    std::string pendingKey_, lastReportKey_, lastAttemptKey_;
};

class ClickReportQueue {
public:
    static constexpr TimeInterval minimumInterval = 3600;
    static constexpr std::int64_t maxBatch = 200'000;
    static constexpr std::int64_t maxPending = 10'000'000;

    // A queue created disabled sets the stored pending count to 0 at once.
    ClickReportQueue(std::shared_ptr<ClickReportStorage> storage, bool enabled);
    ClickReportQueue(const ClickReportQueue&) = delete;
    ClickReportQueue& operator=(const ClickReportQueue&) = delete;

    bool enabled() const;
    // Turning it off also drops what is pending (a batch in flight still settles).
    void setEnabled(bool flag);
    // Adds `count` clicks (ignored when 0 or less, or when disabled); the pending count never
    // exceeds maxPending.
    void record(std::int64_t count);
    std::int64_t pendingClicks() const;
    void clear();
    // The size of a batch to send now, or none (off, busy, nothing pending, or within an hour of
    // the last report or failed attempt).
    std::optional<std::int64_t> reserve(Date now);
    void confirm(std::int64_t sent, Date now);
    void fail(Date now);

private:
    std::shared_ptr<ClickReportStorage> storage;
    mutable std::mutex lock;
    bool enabled_;
    bool inFlight = false;
    std::int64_t reserved = 0;
};

} // namespace tocka
