#include "core/click/click_report_queue.h"

#include <gtest/gtest.h>

#include "core/foundation/defaults_store.h"
#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

constexpr Date kDay = 86400;
constexpr Date k10am = 1'700'000'000 - 1'700'000'000 % 86400 + 10 * 3600; // a 10:00 UTC
constexpr Date kHour = 3600;

class ClickReportQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryClickReportStorage> storage = std::make_shared<InMemoryClickReportStorage>();
    ClickReportQueue queue{storage, true};
};

TEST_F(ClickReportQueueTest, RecordingAddsWithinTheCap) {
    queue.record(0);
    queue.record(-4);
    EXPECT_EQ(queue.pendingClicks(), 0);
    queue.record(3);
    EXPECT_EQ(queue.pendingClicks(), 3);
    queue.record(20'000'000);
    EXPECT_EQ(queue.pendingClicks(), 10'000'000);

    // A count stored beyond the cap by something else is capped at the next click.
    storage->setPendingClicks(INT64_MAX);
    queue.record(1);
    EXPECT_EQ(queue.pendingClicks(), 10'000'000);

    queue.clear();
    EXPECT_EQ(queue.pendingClicks(), 0);
    queue.setEnabled(false);
    queue.record(5);
    EXPECT_EQ(queue.pendingClicks(), 0);
}

TEST_F(ClickReportQueueTest, ReserveConfirmCycleInBatches) {
    queue.record(250'000);
    EXPECT_EQ(queue.reserve(k10am), 200'000);
    EXPECT_EQ(queue.reserve(k10am), std::nullopt); // one batch at a time
    queue.record(7);                               // clicks during the flight join the count
    queue.confirm(200'000, k10am + 1);
    EXPECT_EQ(queue.pendingClicks(), 50'007);
    EXPECT_EQ(storage->lastReportAt(), k10am + 1);
    EXPECT_EQ(storage->lastAttemptAt(), std::nullopt);

    EXPECT_EQ(queue.reserve(k10am + 1 + kHour - 0.5), std::nullopt);
    EXPECT_EQ(queue.reserve(k10am + 1 + kHour), 50'007);
    // Confirming more than was reserved settles only the reservation.
    queue.record(10);
    queue.confirm(999'999, k10am + 2 * kHour);
    EXPECT_EQ(queue.pendingClicks(), 10);
}

TEST_F(ClickReportQueueTest, FailureAndReportDatesSpaceAttempts) {
    queue.record(100);
    storage->setLastReportAt(k10am - kDay); // yesterday's success does not block
    ASSERT_EQ(queue.reserve(k10am), 100);
    queue.fail(k10am);
    EXPECT_EQ(queue.pendingClicks(), 100);
    EXPECT_EQ(storage->lastAttemptAt(), k10am);
    EXPECT_EQ(storage->lastReportAt(), k10am - kDay);

    EXPECT_EQ(queue.reserve(k10am + kHour - 0.25), std::nullopt); // the failure blocks until 11:00
    ASSERT_EQ(queue.reserve(k10am + kHour), 100);
    queue.confirm(100, k10am + kHour);
    EXPECT_EQ(storage->lastAttemptAt(), std::nullopt); // a success clears the failure date
    EXPECT_EQ(queue.pendingClicks(), 0);
    EXPECT_EQ(queue.reserve(k10am + 5 * kHour), std::nullopt); // nothing pending

    // A date in the future (the clock was set back) does not block.
    queue.record(4);
    storage->setLastReportAt(k10am + 10 * kHour + 60);
    EXPECT_EQ(queue.reserve(k10am + 10 * kHour), 4);
}

TEST_F(ClickReportQueueTest, SwitchingOffDropsPendingEvenInFlight) {
    queue.record(3'000);
    ASSERT_EQ(queue.reserve(k10am), 3'000);
    queue.setEnabled(false);
    EXPECT_FALSE(queue.enabled());
    EXPECT_EQ(queue.pendingClicks(), 0);
    queue.confirm(3'000, k10am + 5); // the late answer settles nothing but records the date
    EXPECT_EQ(queue.pendingClicks(), 0);
    EXPECT_EQ(storage->lastReportAt(), k10am + 5);

    queue.setEnabled(true);
    queue.record(2);
    EXPECT_EQ(queue.reserve(k10am + 5 + kHour - 1), std::nullopt);
    EXPECT_EQ(queue.reserve(k10am + 5 + kHour), 2);

    // Off while a batch is in flight: no new batch, and a later failure still settles it.
    queue.setEnabled(false);
    queue.fail(k10am + 2 * kHour);
    queue.setEnabled(true);
    queue.record(1);
    EXPECT_EQ(queue.reserve(k10am + 4 * kHour), 1);
}

TEST(ClickReportQueueCreation, CreatedDisabledClearsStoredCount) {
    auto storage = std::make_shared<InMemoryClickReportStorage>();
    storage->setPendingClicks(5'000);
    ClickReportQueue off(storage, false);
    EXPECT_EQ(storage->pendingClicks(), 0);
    EXPECT_EQ(off.reserve(k10am), std::nullopt);

    storage->setPendingClicks(5'000);
    ClickReportQueue on(storage, true);
    EXPECT_EQ(on.pendingClicks(), 5'000);
}

TEST(UserDefaultsClickReportStorageTest, KeysAndTypesInTheDefaults) {
    testing::TempDir dir;
    auto defaults = std::make_shared<DefaultsStore>(dir / "defaults.json", 3600);
    UserDefaultsClickReportStorage storage(defaults, "clickReport.");
    EXPECT_EQ(storage.pendingClicks(), 0);
    EXPECT_EQ(storage.lastReportAt(), std::nullopt);

    storage.setPendingClicks(42);
    storage.setLastReportAt(k10am);
    storage.setLastAttemptAt(k10am + 1);
    EXPECT_EQ(defaults->getInteger("clickReport.pending"), 42);
    EXPECT_EQ(defaults->getDate("clickReport.lastReportAt"), k10am);
    EXPECT_EQ(defaults->getDate("clickReport.lastAttemptAt"), k10am + 1);

    storage.setLastAttemptAt(std::nullopt);
    EXPECT_FALSE(defaults->contains("clickReport.lastAttemptAt"));
    defaults->setString("clickReport.lastReportAt", "yesterday"); // another type reads as none
    EXPECT_EQ(storage.lastReportAt(), std::nullopt);
    defaults->setString("clickReport.pending", "many");
    EXPECT_EQ(storage.pendingClicks(), 0);

    // The queue over the defaults survives a restart.
    {
        ClickReportQueue queue(std::make_shared<UserDefaultsClickReportStorage>(defaults, "clickReport."), true);
        queue.record(9);
        ASSERT_TRUE(defaults->flush());
    }
    DefaultsStore reopened(dir / "defaults.json");
    EXPECT_EQ(reopened.getInteger("clickReport.pending"), 9);
}

} // namespace
} // namespace tocka
