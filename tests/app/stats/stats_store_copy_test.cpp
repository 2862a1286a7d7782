/*
 * Checks what a view needs to follow the store cheaply: a revision that tells whether anything
 * changed, and copyInto(), which brings an older copy up to date. The first test makes changes to
 * one store and compares the revision before and after each. The second copies into empty, stale
 * and slightly old targets and compares them with data().
 */
#include "app/stats/stats_store.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/app/stats/stats_rig.h"

namespace tocka {
namespace {

// The stats views copy the statistics only when the revision moved: every real change must
// move it, and what changes nothing should not.
TEST(StatsStoreCopyTest, TheRevisionMovesWithEveryChangeOfTheStatistics) {
    StatsRig rig;
    StatsStore& store = rig.open();
    struct Case {
        const char* name;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"click", [&] { store.recordClick(MouseButton::left, std::nullopt); }, true},
        {"scroll", [&] { store.recordScroll(3); }, true},
        {"no scroll", [&] { store.recordScroll(0); }, false},
        {"recording", [&] { store.addRecording(12); }, true},
        {"save", [&] { store.saveIfDirty(); }, false},
        {"reset", [&] { store.reset(); }, true},
    };
    // The cases share one store and run in this order, so the save follows real changes and must
    // still leave the revision alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = store.revision();
        c.change();
        EXPECT_EQ(store.revision() != before, c.moves);
    }
    EXPECT_TRUE(store.waitForWrites(10));
}

} // namespace
} // namespace tocka

namespace tocka {
namespace {

StatsData manyDays(int count, const CalendarHelper& calendar, Date end) {
    StatsData s;
    for (int d = 0; d < count; ++d) {
        DayStats& day = s.days[StatsData::dayKey(*calendar.addingDays(-d, end), calendar)];
        day.left = 1 + d;
        // Seven apps take turns, and day d has d + 1 clicks, so no two days are alike.
        day.apps = {{"org.example.app" + std::to_string(d % 7), d + 1}};
    }
    s.appNames = {{"org.example.app0", "Zero"}};
    s.recordingSeconds = 61;
    s.recordingsCount = 2;
    return s;
}

// A copy brought up to date is the store's state, whatever the target held before.
TEST(StatsStoreCopyTest, CopyIntoBringsAnyTargetToTheStoresState) {
    StatsRig rig;
    const Date now = rig.clock.now();
    // Three full batches and five days more, so the copy has to go on across batch borders.
    StatsStore& store = rig.open(manyDays(3 * int(StatsStore::kCopyBatchDays) + 5, StatsRig::kUTC, now));
    StatsData stale = manyDays(10, StatsRig::kUTC, now - 40 * 86400.0); // other days, other counts
    // These two keys sort before and after the real days: leftovers at both ends must go.
    stale.days["0000-00-00"] = DayStats{1, 0, 0, 0, {}};
    stale.days["9999-12-31"] = DayStats{1, 0, 0, 0, {}};
    // Taken before the next click, so it lacks that click.
    StatsData upToDate = store.data();
    store.recordClick(MouseButton::left, StatsData::FrontApp{"org.example.app3", "Three"});

    struct Case {
        const char* name;
        StatsData target;
    } cases[] = {{"empty", {}}, {"stale", stale}, {"a tick behind", upToDate}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.copyInto(c.target);
        EXPECT_EQ(c.target, store.data());
    }

    StatsData kept = store.data();
    store.reset();
    store.copyInto(kept);
    EXPECT_EQ(kept, StatsData{});
    EXPECT_TRUE(store.waitForWrites(10));
}

} // namespace
} // namespace tocka
