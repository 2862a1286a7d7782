#include "app/stats/stats_store.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/app/stats/stats_rig.h"

namespace tocka {
namespace {

// The stats views copy the statistics only when the revision moved: every real change must
// move it, and what changes nothing should not.
TEST(StatsStoreRevisionTest, MovesWithEveryChangeOfTheStatistics) {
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
