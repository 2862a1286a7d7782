/*
 * Parses text from the Linux proc files for CPU ticks, memory, memory pressure and single
 * processes, with each sample given as a literal so that no live system is read. Each reader takes
 * the whole text and returns nullopt when a part it needs is missing or not a number, instead of a
 * half-filled result. Process names may hold arbitrary bytes, so oneLine turns them into valid
 * single-line text in a separate step after parsing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/health/proc_readers.h"

namespace tocka {
namespace {

TEST(ProcReadersTest, CpuTicksFromTheCpuLine) {
    // The columns are user, nice, system, idle, iowait, irq, softirq and steal. System takes in
    // irq, softirq and steal (30 + 6 + 7 + 8 = 51), idle takes in iowait (450), and nice moves to
    // the end.
    auto t = ProcReaders::cpuTicks("cpu  100 20 30 400 50 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 5\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, (CPUTicks{100, 30 + 6 + 7 + 8, 400 + 50, 20}));
    // Old kernels with four columns only.
    EXPECT_EQ(ProcReaders::cpuTicks("cpu 1 2 3 4\n"), (CPUTicks{1, 3, 4, 2}));
    // A line for a single core must not be taken for the sum over all cores.
    EXPECT_EQ(ProcReaders::cpuTicks("cpu0 1 2 3 4 5\n"), std::nullopt);
    EXPECT_EQ(ProcReaders::cpuTicks("cpu 1 2 x 4 5\n"), std::nullopt);
    EXPECT_EQ(ProcReaders::cpuTicks(""), std::nullopt);
}

TEST(ProcReadersTest, MemoryAsFreeCountsIt) {
    // Used is MemTotal less MemAvailable, 6000000 kB, and MemFree plays no part. Cached adds
    // Buffers, Cached and SReclaimable: 100 + 2000 + 300. Wired is what remains of used: 6000000 -
    // 4000000 - 500000 = 1500000. The kernel's kB is 1024 bytes.
    auto m = ProcReaders::memory("MemTotal:       16000000 kB\nMemFree:  1000 kB\nMemAvailable:   10000000 kB\n"
                                 "Buffers: 100 kB\nCached: 2000 kB\nAnonPages: 4000000 kB\nSReclaimable: 300 kB\n"
                                 "Zswap: 500000 kB\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->total, 16000000ull * 1024);
    EXPECT_EQ(m->used, 6000000ull * 1024);
    EXPECT_EQ(m->app, 4000000ull * 1024);
    EXPECT_EQ(m->compressed, 500000ull * 1024);
    EXPECT_EQ(m->cached, 2400ull * 1024);
    EXPECT_EQ(m->wired, 1500000ull * 1024);
    // More anonymous memory than used (it counts swapped pages as it goes): wired stays 0.
    auto odd = ProcReaders::memory("MemTotal: 100 kB\nMemAvailable: 90 kB\nAnonPages: 50 kB\n");
    // Used is 100 - 90 = 10 kB, so the 50 kB of anonymous memory are cut to 10; the unsigned
    // remainder would wrap otherwise.
    EXPECT_EQ(odd->app, 10u * 1024);
    EXPECT_EQ(odd->wired, 0u);
    EXPECT_EQ(ProcReaders::memory("MemTotal: 100 kB\n"), std::nullopt);
    EXPECT_EQ(ProcReaders::memory("MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n"), std::nullopt);
}

TEST(ProcReadersTest, Pressure) {
    struct Case {
        const char* text;
        std::optional<MemoryPressure> level;
    };
    // The longer averages are zero throughout, so avg10 alone sets the level, and 10.00 already
    // counts as a warning. Text without readable numbers gives nullopt, which keeps "unknown"
    // apart from "normal".
    const Case cases[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
         MemoryPressure::normal},
        {"some avg10=10.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=9.99 avg60=0.00 avg300=0.00 total=0\n",
         MemoryPressure::warning},
        {"some avg10=50.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=10.00 avg60=0.00 avg300=0.00 total=0\n",
         MemoryPressure::critical},
        {"", std::nullopt},
        {"some avg10=abc\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ProcReaders::pressure(c.text), c.level) << c.text;
}

TEST(ProcReadersTest, ProcessStatWithOddNames) {
    // CPU time is utime plus stime, 250 + 50 = 300. The final field is the largest unsigned 64-bit
    // number, which a signed conversion could not hold.
    const std::string tail = " S 1 1 1 0 -1 4194560 100 0 0 0 250 50 0 0 20 0 1 0 12345 1000000 2560 18446744073709551615";
    auto s = ProcReaders::processStat("4242 (tocka-busy)" + tail);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (ProcReaders::ProcessStat{4242, "tocka-busy", 'S', 300, 12345, 2560}));
    // A name with spaces, parentheses and a newline.
    auto odd = ProcReaders::processStat("7 (a) b\n(c)" + tail);
    ASSERT_TRUE(odd);
    // The name runs to the last closing parenthesis, because it may contain some itself; stopping
    // at the first would give "a" and shift the fields behind it.
    EXPECT_EQ(odd->comm, "a) b\n(c");
    EXPECT_EQ(ProcReaders::oneLine(odd->comm), "a) b (c");
    EXPECT_EQ(ProcReaders::processStat("7 (x) S 1 2"), std::nullopt); // cut short
    EXPECT_EQ(ProcReaders::processStat("x (y)" + tail), std::nullopt);
    EXPECT_EQ(ProcReaders::processStat(""), std::nullopt);
    // A pid of 0 is refused although it is a number.
    EXPECT_EQ(ProcReaders::processStat("0 (y)" + tail), std::nullopt);
}

TEST(ProcReadersTest, OneLineRepairsText) {
    EXPECT_EQ(ProcReaders::oneLine("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ProcReaders::oneLine("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(ProcReaders::oneLine("a\xC3"), "a\xEF\xBF\xBD");
    // These bytes encode a surrogate, which UTF-8 forbids. Each of the three is replaced on its
    // own, whereas a character cut short at the end gives one replacement.
    EXPECT_EQ(ProcReaders::oneLine("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Tab, CR and LF each become one space, and runs are not merged, hence the two spaces at the
    // end.
    EXPECT_EQ(ProcReaders::oneLine("tab\there\r\n"), "tab here  ");
}

} // namespace
} // namespace tocka
