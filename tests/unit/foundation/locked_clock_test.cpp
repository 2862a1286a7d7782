/*
 * Checks that two threads changing a Locked value lose no update, and that clock times convert to
 * and from the reference date.
 */
#include <gtest/gtest.h>
#include "core/foundation/clock.h"
#include "core/foundation/locked.h"
#include <thread>

namespace tocka {
TEST(Locked, ConcurrentModifyLosesNothing) {
    Locked<int> counter(0);
    auto work = [&] { for (int i = 0; i < 1000; ++i) counter.modify([](int& v) { ++v; }); };
    // Both threads add 1000 to the same counter; an unguarded ++v could lose some.
    std::thread a(work), b(work);
    a.join(); b.join();
    EXPECT_EQ(counter.read(), 2000);
}
TEST(Clock, ReferenceDateRoundTrip) {
    EXPECT_EQ(toReferenceDate(kReferenceDateOffset), 0.0);
    EXPECT_EQ(fromReferenceDate(0.0), 978307200.0);
    ManualClock c(10.0, 100.0);
    // Uptime and wall time move together.
    c.advance(0.25);
    EXPECT_EQ(c.uptime(), 10.25);
    EXPECT_EQ(c.now(), 100.25);
}
}
