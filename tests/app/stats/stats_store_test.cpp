/*
 * Checks how a statistics store counts input by day and when its counts reach the file. Clicks,
 * scrolls and recordings change the data in memory; the timer, saveIfDirty(), saveAtTermination()
 * and the immediate saves after a recording or a reset write it out. Writes may finish later than
 * the call, so tests wait for them or poll before they read the file. A manual clock fixes the
 * day, and the file's inode shows whether a write took place.
 */
#include "app/stats/stats_store.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <unicode/timezone.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/foundation/temp_dir.h"

#include "tests/app/event_loop.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

// 2023-11-14 22:13:20 UTC
constexpr Date kNow = 1'700'000'000.0;
constexpr TimeInterval kDay = 86400;

using testing::readFile;
using testing::writeFile;

// The file's identity: every atomic write puts a new file in place.
ino_t inodeOf(const fs::path& path) {
    // A file that is not there gives 0.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class StatsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    fs::path folder() const { return fs::path(dir.path().toStdString()); }
    fs::path file() const { return folder() / "stats.json"; }
    // The timer runs only after startTimer(), and the default interval of a minute is longer than
    // these tests take. Tests of the timer pass a short one.
    std::unique_ptr<StatsStore> open(int saveIntervalMs = 60'000) {
        return std::make_unique<StatsStore>(file(), clock, CalendarHelper("UTC"), saveIntervalMs);
    }
    std::optional<StatsData> onDisk() const { return StatsData::fromFileText(readFile(file())); }

    QTemporaryDir dir;
    ManualClock clock{1000, kNow};
    const StatsData::FrontApp firefox{"org.mozilla.firefox", "Firefox"};
};

TEST_F(StatsStoreTest, CountsClicksAndScrollsForTodayAndSavesThemOnce) {
    auto store = open();
    store->recordClick(MouseButton::left, firefox);
    store->recordClick(MouseButton::right, std::nullopt);
    store->recordScroll(3);
    store->recordScroll(0);

    DayStats today;
    today.left = 1;
    today.right = 1;
    today.scrollTicks = 3;
    today.apps = {{"org.mozilla.firefox", 1}};
    StatsData expected;
    expected.days = {{"2023-11-14", today}};
    expected.appNames = {{"org.mozilla.firefox", "Firefox"}};
    EXPECT_EQ(store->data(), expected);

    EXPECT_TRUE(store->saveAtTermination());
    EXPECT_EQ(onDisk(), expected);
    // Clean again: a second save writes nothing.
    const ino_t written = inodeOf(file());
    // With nothing changed since the last save, no new file may be put in place, so the inode
    // stays the same.
    store->saveIfDirty();
    EXPECT_TRUE(store->waitForWrites(5));
    EXPECT_EQ(inodeOf(file()), written);

    // The next launch reads what was saved.
    store.reset();
    // A second store on the same path, opened after the first is gone, has to read back equal
    // data.
    EXPECT_EQ(open()->data(), expected);
}

TEST_F(StatsStoreTest, ARunWithoutChangesNeverWritesTheFile) {
    auto store = open(10);
    store->startTimer();
    // The condition is never true, so this simply runs the event loop for 60 ms, time for about
    // six firings at 10 ms.
    processEventsUntil([] { return false; }, 60);
    EXPECT_TRUE(store->saveAtTermination());
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(StatsStoreTest, TheTimerWritesChangesOnceAndThenRestsUntilTheNextChange) {
    auto store = open(20);
    store->startTimer();
    store->startTimer(); // a second start changes nothing
    store->recordClick(MouseButton::left, std::nullopt);
    store->recordClick(MouseButton::left, std::nullopt);

    // Both clicks come before the first firing can be handled, so one write carries them together.
    ASSERT_TRUE(processEventsUntil([&] { return onDisk() && onDisk()->totalClicks() == 2; }));
    const ino_t written = inodeOf(file());
    processEventsUntil([] { return false; }, 120); // several firings without a change
    store->waitForWrites(5);
    EXPECT_EQ(inodeOf(file()), written);

    store->recordScroll(4);
    ASSERT_TRUE(processEventsUntil([&] { return onDisk() && onDisk()->totalScrollTicks() == 4; }));
}

TEST_F(StatsStoreTest, RecordingsAndResetsAreSavedAtOnce) {
    auto store = open();
    store->recordClick(MouseButton::other, std::nullopt);
    store->addRecording(90.5);
    // The timer was not started and saveIfDirty() was not called, so this write can only come from
    // addRecording().
    ASSERT_TRUE(store->waitForWrites(5));
    ASSERT_TRUE(onDisk());
    EXPECT_EQ(onDisk()->recordingSeconds, 90.5);
    EXPECT_EQ(onDisk()->recordingsCount, 1);
    EXPECT_EQ(onDisk()->days.size(), 1u); // the click's day only; a recording makes no day

    store->reset();
    ASSERT_TRUE(store->waitForWrites(5));
    EXPECT_EQ(onDisk(), StatsData{});
    EXPECT_EQ(store->data(), StatsData{});
}

TEST_F(StatsStoreTest, TheFileLosesOldPerAppDetailWhileMemoryKeepsIt) {
    auto store = open();
    // The clock goes back 500 days for one click and then returns, which gives the store an old
    // day and today with the same app.
    clock.setNow(kNow - 500 * kDay);
    store->recordClick(MouseButton::left, firefox);
    clock.setNow(kNow);
    store->recordClick(MouseButton::left, firefox);
    ASSERT_TRUE(store->saveAtTermination());

    const std::string oldDay = StatsData::dayKey(kNow - 500 * kDay, CalendarHelper("UTC"));
    ASSERT_TRUE(onDisk());
    // In the file the old day keeps its click count and loses only its apps. The last check shows
    // that saving did not trim the data in memory.
    EXPECT_THAT(onDisk()->days.at(oldDay).apps, ::testing::IsEmpty());
    EXPECT_EQ(onDisk()->days.at(oldDay).left, 1);
    EXPECT_EQ(onDisk()->days.at("2023-11-14").apps.size(), 1u);
    EXPECT_EQ(store->data().days.at(oldDay).apps.size(), 1u);
}

TEST_F(StatsStoreTest, AnUnreadableFileIsKeptAsideBeforeTheFirstSave) {
    // An empty file, JSON that breaks off, an object with only two fields and an array: the store
    // starts empty with each of them.
    const std::string contents[] = {"", "{\"days\": {", "{\"days\": {}, \"appNames\": {}}", "[1, 2]"};
    for (const std::string& text : contents) {
        SCOPED_TRACE(text);
        // The count at the end expects exactly two entries, so what the case before left has to
        // go.
        for (const auto& e : fs::directory_iterator(folder())) fs::remove_all(e.path());
        writeFile(file(), text);

        auto store = open();
        EXPECT_EQ(store->data(), StatsData{});
        EXPECT_TRUE(store->saveAtTermination());
        EXPECT_EQ(readFile(file()), text); // nothing changed: left as it is

        store->recordClick(MouseButton::left, std::nullopt);
        ASSERT_TRUE(store->saveAtTermination());
        // The name carries the clock's time in UTC: 22:13:20 on 2023-11-14 becomes
        // 20231114T221320Z.
        EXPECT_EQ(readFile(folder() / "stats.json.unreadable-20231114T221320Z"), text);
        ASSERT_TRUE(onDisk());
        EXPECT_EQ(onDisk()->totalClicks(), 1);

        // Only the file found at start is moved aside, and only once.
        store->recordClick(MouseButton::left, std::nullopt);
        ASSERT_TRUE(store->saveAtTermination());
        // The two are stats.json and the one file kept aside; moving a file aside again would add
        // a third.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 2);
    }
}

TEST_F(StatsStoreTest, AFailedWriteIsTriedAgainAtTheNextSave) {
    const fs::path missing = folder() / "gone" / "stats.json";
    StatsStore store(missing, clock, CalendarHelper("UTC"));
    store.recordClick(MouseButton::left, std::nullopt);
    // The result is true although nothing was written, so it does not tell whether the write
    // succeeded.
    ASSERT_TRUE(store.saveAtTermination()); // the write failed: no folder
    EXPECT_FALSE(fs::exists(missing));

    fs::create_directories(missing.parent_path());
    // The failed write must leave the store marked as changed. Otherwise this call would do
    // nothing and the click would be lost.
    store.saveIfDirty(); // no new change, still written
    ASSERT_TRUE(store.waitForWrites(5));
    const auto saved = StatsData::fromFileText(readFile(missing));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->totalClicks(), 1);
}

TEST_F(StatsStoreTest, DaysFollowATimeZoneChangeWhileRunning) {
    // The process's default zone, put back at the end.
    const std::unique_ptr<icu::TimeZone> savedDefault(icu::TimeZone::createDefault());
    // adoptDefault() takes ownership of the zone, so nothing here deletes it.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));

    // kNow is 17:13 on the 14th in New York and 07:13 on the 15th in Tokyo.
    StatsStore store(file(), clock); // no calendar given: the zone the user is in
    store.recordClick(MouseButton::left, std::nullopt);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo")); // the laptop travelled
    store.recordClick(MouseButton::right, std::nullopt);
    // setDefault() copies the zone, and savedDefault goes on owning its own.
    icu::TimeZone::setDefault(*savedDefault);

    DayStats before, after;
    before.left = 1;
    after.right = 1;
    // Both clicks happen at the same instant of the clock; only the zone in force puts them on
    // different days.
    EXPECT_EQ(store.data().days, (std::map<std::string, DayStats, std::less<>>{{"2023-11-14", before}, {"2023-11-15", after}}));
}

TEST_F(StatsStoreTest, ClicksFromOtherThreadsDuringSavesAreAllCounted) {
    auto store = open();
    // 4 x 5000 = 20,000 clicks on one day and one app, so a lost update would show in both totals.
    constexpr int kThreads = 4, kClicks = 5000;
    std::vector<std::thread> taps;
    for (int t = 0; t < kThreads; ++t)
        taps.emplace_back([&] {
            for (int i = 0; i < kClicks; ++i) store->recordClick(MouseButton::left, firefox);
        });
    // These saves run while the other threads are still counting.
    for (int i = 0; i < 50; ++i) store->saveIfDirty();
    // Joined before the last save, so that it covers all the clicks.
    for (auto& t : taps) t.join();
    ASSERT_TRUE(store->saveAtTermination());

    ASSERT_TRUE(onDisk());
    EXPECT_EQ(onDisk()->totalClicks(), kThreads * kClicks);
    EXPECT_EQ(onDisk()->days.at("2023-11-14").apps.at("org.mozilla.firefox"), kThreads * kClicks);
}

} // namespace
} // namespace tocka
