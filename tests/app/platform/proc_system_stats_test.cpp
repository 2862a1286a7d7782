#include "platform/linux/proc_system_stats.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tocka {
namespace {

constexpr auto kProcStatsDeadline = std::chrono::seconds(20);

// A child of this test: spinning on the processor or sleeping, under a name with the characters
// a stat line's name field makes hard (spaces and parentheses); killed and reaped at the end.
class ProcStatsChild {
public:
    explicit ProcStatsChild(bool spin) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_NAME, "t (a) b)", 0, 0, 0);
            if (spin)
                for (volatile unsigned long i = 0;; ++i) {
                }
            for (;;) ::pause();
        }
    }
    ~ProcStatsChild() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

std::optional<SystemStats::ProcessTimes> procStatsFind(ProcSystemStats& stats, pid_t pid) {
    for (const auto& t : stats.processTimes())
        if (t.pid == pid) return t;
    return std::nullopt;
}

template <typename Done>
bool procStatsWaitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kProcStatsDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ProcSystemStatsTest, EveryProcessIsReadWithItsTimeFootprintAndStart) {
    ProcStatsChild busy(true);
    ASSERT_GT(busy.pid(), 0);
    ProcSystemStats stats;
    // Its processor time grows past 0.2 s and is read whole, however odd its name.
    ASSERT_TRUE(procStatsWaitFor([&] {
        auto t = procStatsFind(stats, busy.pid());
        return t && t->cpuNanos >= 200'000'000u;
    })) << "the spinning child's time never reached 0.2 s in the listing";
    const auto row = procStatsFind(stats, busy.pid());
    ASSERT_TRUE(row);
    EXPECT_GT(row->footprint, 0u);
    EXPECT_EQ(std::optional<std::uint64_t>(row->startTime), stats.processStartTime(busy.pid()));
    // This process is listed too, and no pid twice.
    const auto all = stats.processTimes();
    EXPECT_TRUE(procStatsFind(stats, ::getpid()));
    std::set<std::int32_t> pids;
    for (const auto& t : all) EXPECT_TRUE(pids.insert(t.pid).second) << "pid " << t.pid << " twice";
}

TEST(ProcSystemStatsTest, AProcessEndedButNotReapedIsLeftOut) {
    ProcStatsChild sleeper(false);
    ASSERT_GT(sleeper.pid(), 0);
    ProcSystemStats stats;
    ASSERT_TRUE(procStatsWaitFor([&] { return procStatsFind(stats, sleeper.pid()).has_value(); }));
    ::kill(sleeper.pid(), SIGKILL);
    // Killed, not yet reaped: a zombie, whose figures are not data.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(sleeper.pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(procStatsFind(stats, sleeper.pid()));
    EXPECT_FALSE(stats.processStartTime(sleeper.pid()));
}

} // namespace
} // namespace tocka
