/*
 * Checks the arithmetic that turns raw system counters into the figures of a health display, and
 * the formatting of those figures as text. Most cases sit on an edge: a counter that runs
 * backwards, a zero divisor, a value out of range, or the last number before rounding moves to
 * another unit. The ring and sparkline tests also fix how a bounded series is stored, read back in
 * order and laid out as points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/health/health_format.h"
#include "core/health/health_samples.h"

namespace tocka {
namespace {

TEST(HealthSamplesTest, CPULoadBetweenReadings) {
    // The fields are user, system, idle and nice. They grow by 100, 50, 600 and 50, together 800,
    // so the total is 200/800 = 0.25. Nice time counts as user time: 150/800 = 0.1875.
    auto load = CPULoad::between({100, 50, 800, 50}, {200, 100, 1400, 100});
    ASSERT_TRUE(load);
    EXPECT_DOUBLE_EQ(load->total, 0.25);
    EXPECT_DOUBLE_EQ(load->user, 0.1875);
    EXPECT_DOUBLE_EQ(load->system, 0.0625);
    // No ticks passed between equal readings, so there is no load to report and nothing to divide
    // by.
    EXPECT_EQ(CPULoad::between({1, 1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
    EXPECT_EQ(CPULoad::between({100, 0, 0, 0}, {50, 0, 500, 0}), std::nullopt); // busy went back
    // A counter that wrapped while the totals still grew: capped at 1.
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    auto wrapped = CPULoad::between({max - 10, 100, 0, 0}, {5, 200, 0, 0});
    ASSERT_TRUE(wrapped);
    EXPECT_LE(wrapped->total, 1.0);
    EXPECT_LE(wrapped->user, 1.0);
}

TEST(HealthSamplesTest, MemoryPressureAndUsage) {
    EXPECT_EQ(MemoryPressures::fromLevel(2), MemoryPressure::warning);
    EXPECT_EQ(MemoryPressures::fromLevel(4), MemoryPressure::critical);
    for (int level : {0, 1, 3, -1}) EXPECT_EQ(MemoryPressures::fromLevel(level), MemoryPressure::normal);
    EXPECT_EQ(MemoryPressures::fromRaw("High"), std::nullopt);
    EXPECT_EQ(MemoryPressures::label(MemoryPressure::warning), "Elevated");

    // The page size is 10. For app, 5 pages less 8 would be negative and stops at 0; an unsigned
    // result would otherwise wrap to a huge number. Cached is 8 + 50 pages, used is 0 + 100 + 200
    // pages.
    MemoryUsage m = MemoryUsage::fromPages(100'000, 10, 5, 8, 100, 200, 50);
    EXPECT_EQ(m.app, 0u);
    EXPECT_EQ(m.cached, 580u);
    EXPECT_EQ(m.used, 3000u);
    // 90 + 50 pages of 10 make 1400, which is capped at the total of 1000.
    EXPECT_EQ(MemoryUsage::fromPages(1000, 10, 90, 0, 50, 0, 0).used, 1000u);
    EXPECT_EQ(MemoryUsage{}.usedFraction(), 0.0);
}

TEST(HealthSamplesTest, StorageUsageClampsAndTellsLow) {
    // A negative total becomes 0, and what is available is then held to that total.
    EXPECT_EQ(StorageUsage(-5, 10), StorageUsage(0, 0));
    EXPECT_EQ(StorageUsage(100, 150).available, 100);
    struct Case {
        std::int64_t total, available;
        bool low;
    };
    // The bound itself is not low: 15 GB of 500 GB, 10 GB of 100 GB. That is 3% in one case and
    // 10% in the other, so neither a single share nor a single size fits both. A volume of size 0
    // is not reported as low.
    const Case cases[] = {
        {500'000'000'000, 14'999'999'999, true}, {500'000'000'000, 15'000'000'000, false},
        {100'000'000'000, 9'999'999'999, true},  {100'000'000'000, 10'000'000'000, false},
        {0, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(StorageUsage(c.total, c.available).isLow(), c.low) << c.total << " " << c.available;
}

TEST(HealthSamplesTest, ProcessTimeAndTopLists) {
    // Ticks are scaled by a fraction, 3 * 125 / 3 = 125. A zero denominator leaves the ticks as
    // they are.
    EXPECT_EQ(ProcessCPU::nanos(12345, 1, 1), 12345u);
    EXPECT_EQ(ProcessCPU::nanos(3, 125, 3), 125u);
    EXPECT_EQ(ProcessCPU::nanos(7, 5, 0), 7u);
    // CPU time that went backwards counts as 0, as does an interval of no length. The result is
    // not capped at 100: two seconds of CPU time within one second give 200.
    EXPECT_EQ(ProcessCPU::percent(200, 100, 1.0), 0.0);
    EXPECT_EQ(ProcessCPU::percent(100, 200, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(ProcessCPU::percent(0, 2'000'000'000, 1.0), 200.0);

    // The row at 0.09 falls below the cut for the CPU list while 0.1 stays, so three of four rows
    // remain even though six were asked for. Equal CPU puts the lower pid first. The memory list
    // has no such cut, and the same row leads it with 99.
    std::vector<ProcessUsage> rows{{5, "", 0.1, 10, {}}, {3, "", 0.09, 99, {}}, {9, "", 50, 10, {}}, {2, "", 50, 5, {}}};
    auto cpu = ProcessUsage::topCPU(rows, 6);
    ASSERT_EQ(cpu.size(), 3u);
    EXPECT_EQ(cpu[0].pid, 2);
    EXPECT_EQ(cpu[1].pid, 9);
    EXPECT_EQ(cpu[2].pid, 5);
    auto mem = ProcessUsage::topMemory(rows, 2);
    ASSERT_EQ(mem.size(), 2u);
    EXPECT_EQ(mem[0].pid, 3);
    EXPECT_EQ(mem[1].pid, 5); // equal memory: lower pid first
    EXPECT_TRUE(ProcessUsage::topMemory(rows, 0).empty());
}

TEST(HealthSamplesTest, RingKeepsTheNewestInOrder) {
    HealthRing<int> ring(3);
    EXPECT_EQ(ring.latest(), std::nullopt);
    for (int i = 1; i <= 5; ++i) ring.append(i);
    // The 4 and the 5 overwrite the slots of 1 and 2, so the storage is out of order and head, 2,
    // marks the oldest item, 3. Reading from there and wrapping round restores the order.
    EXPECT_EQ(ring.storage(), (std::vector<int>{4, 5, 3}));
    EXPECT_EQ(ring.head(), 2);
    EXPECT_EQ(ring.items(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ring.latest(), 5);
    ring.removeAll();
    EXPECT_TRUE(ring.isEmpty());
    // Appending after a clear checks that no old position survives: a head still at 2 would lie
    // beyond the single item.
    ring.append(7);
    EXPECT_EQ(ring.items(), (std::vector<int>{7}));
    EXPECT_EQ(HealthRing<int>(0).capacity(), 1);
}

TEST(HealthSamplesTest, SparklinePoints) {
    using P = Sparkline::Point;
    // A capacity of 4 over a width of 30 puts points 10 apart, and two values fill the right end,
    // at 20 and 30. The y axis points down, so 1 is drawn at 0 and 0 at 10.
    EXPECT_EQ(Sparkline::points({0, 1}, 4, 30, 10), (std::vector<P>{{20, 10}, {30, 0}}));
    EXPECT_EQ(Sparkline::points({0.5}, std::nullopt, 30, 10), (std::vector<P>{{0, 5}}));
    // Values are held to 0..1, and NaN is drawn as 0. Three values exceed the capacity of 1, so
    // the spacing follows their count: 20 / 2 = 10.
    EXPECT_EQ(Sparkline::points({1.7, -0.3, std::nan("")}, 1, 20, 10), (std::vector<P>{{0, 0}, {10, 10}, {20, 10}}));
    EXPECT_TRUE(Sparkline::points({}, 3, 30, 10).empty());
    EXPECT_TRUE(Sparkline::points({1}, 3, 0, 10).empty());
}

TEST(HealthFormatTest, Bytes) {
    struct Case {
        std::int64_t count;
        const char* text;
    };
    // Units are powers of 1000, and the choice of form follows rounding: 9950 would round to 10.0
    // KB and so loses its decimal, and 999'500 would round to 1000 KB and so becomes 1.0 MB. PB is
    // the last unit, hence 9223 PB. The lowest 64-bit value has no positive counterpart, so its
    // sign cannot simply be flipped.
    const Case cases[] = {
        {0, "0 bytes"},        {1, "1 byte"},          {-1, "-1 byte"},        {999, "999 bytes"},
        {-40, "-40 bytes"},    {1000, "1.0 KB"},       {9949, "9.9 KB"},       {9950, "10 KB"},
        {999'499, "999 KB"},   {999'500, "1.0 MB"},    {1'500'000, "1.5 MB"},  {250'000'000'000, "250 GB"},
        {-2'000'000, "-2.0 MB"}, {999'999'999, "1.0 GB"}, {999'499'999, "999 MB"},
        {std::numeric_limits<std::int64_t>::max(), "9223 PB"}, {std::numeric_limits<std::int64_t>::min(), "-9223 PB"},
    };
    for (const Case& c : cases) EXPECT_EQ(HealthFormat::bytes(c.count), c.text) << c.count;
}

TEST(HealthFormatTest, PercentCelsiusDays) {
    struct Case {
        double fraction;
        const char* text;
    };
    // Halves round up (12.5 gives 13%), and finite values are held to 0..100%. Infinity is not
    // clamped to 100% but shown as a dash, like NaN.
    const Case cases[] = {{0, "0%"},    {0.004, "0%"},  {0.005, "1%"}, {0.123, "12%"}, {0.125, "13%"},
                          {1, "100%"},  {1.7, "100%"},  {-0.2, "0%"},  {std::nan(""), "\u2013"},
                          {INFINITY, "\u2013"}};
    for (const Case& c : cases) EXPECT_EQ(HealthFormat::percent(c.fraction), c.text) << c.fraction;
    EXPECT_EQ(HealthFormat::celsius(30.96), "31.0 \u00B0C");
    EXPECT_EQ(HealthFormat::daysBetween(1000, 1000), 0);
    EXPECT_EQ(HealthFormat::daysBetween(0, 86'399), 0);
    EXPECT_EQ(HealthFormat::daysBetween(0, 86'400), 1);
    // Only full spans of 86'400 seconds count, so 47 hours are one day; an end before the start
    // gives 0, not a negative number.
    EXPECT_EQ(HealthFormat::daysBetween(0, 47 * 3600), 1);
    EXPECT_EQ(HealthFormat::daysBetween(3 * 86'400, 0), 0);
}

} // namespace
} // namespace tocka
