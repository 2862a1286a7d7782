#include "platform/linux/proc_system_stats.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <memory>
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

// The pids whose /proc/<pid>/stat this process holds open, from its descriptor table.
std::multiset<std::int32_t> procStatsHeldStatFiles() {
    std::multiset<std::int32_t> pids;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return pids;
    while (dirent* e = ::readdir(fds)) {
        char link[300], target[256];
        std::snprintf(link, sizeof link, "/proc/self/fd/%s", e->d_name);
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        int pid = 0, end = 0;
        if (std::sscanf(target, "/proc/%d/stat%n", &pid, &end) == 1 && target[end] == 0) pids.insert(pid);
    }
    ::closedir(fds);
    return pids;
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

// Files are kept open between snapshots (all of them, or as many as the cap allows): a process
// that ended is never listed again and its file is let go, a new one is found, and releasing
// closes every kept file.
TEST(ProcSystemStatsTest, KeptFilesFollowTheProcessesThatLiveAndAreLetGoWhenAsked) {
    for (const std::size_t limit : {std::size_t(100000), std::size_t(3)}) {
        SCOPED_TRACE("kept at most " + std::to_string(limit));
        ProcSystemStats stats;
        stats.setKeptProcessFilesLimit(limit);
        auto ending = std::make_unique<ProcStatsChild>(true);
        ASSERT_GT(ending->pid(), 0);
        std::optional<SystemStats::ProcessTimes> before;
        ASSERT_TRUE(procStatsWaitFor([&] { return (before = procStatsFind(stats, ending->pid())).has_value(); }));
        const std::size_t listed = stats.processTimes().size();
        // Every readable process's file is kept (zombies' too, until they go), up to the cap.
        if (limit < listed) {
            EXPECT_EQ(stats.keptProcessFiles(), limit);
        } else {
            EXPECT_GE(stats.keptProcessFiles(), listed);
        }
        EXPECT_EQ(procStatsHeldStatFiles().size(), stats.keptProcessFiles());
        // The kept file reads fresh figures: the spinning child's time keeps growing.
        ASSERT_TRUE(procStatsWaitFor([&] {
            auto t = procStatsFind(stats, before->pid);
            return t && t->cpuNanos > before->cpuNanos;
        }));

        ending.reset(); // killed and reaped
        ProcStatsChild started(false);
        ASSERT_GT(started.pid(), 0);
        ASSERT_TRUE(procStatsWaitFor([&] { return procStatsFind(stats, started.pid()).has_value(); }));
        for (const auto& t : stats.processTimes())
            EXPECT_FALSE(t.pid == before->pid && t.startTime == before->startTime) << "the ended process is still listed";
        const auto held = procStatsHeldStatFiles();
        EXPECT_EQ(held.size(), stats.keptProcessFiles());
        EXPECT_LE(held.size(), limit);
        for (const std::int32_t pid : held) EXPECT_EQ(held.count(pid), 1u) << "pid " << pid << " held twice";
        if (limit > listed) {
            EXPECT_EQ(held.count(started.pid()), 1u);
            if (before->pid != started.pid()) EXPECT_EQ(held.count(before->pid), 0u);
        }

        stats.releaseProcessFiles();
        EXPECT_EQ(stats.keptProcessFiles(), 0u);
        EXPECT_TRUE(procStatsHeldStatFiles().empty());
        EXPECT_TRUE(procStatsFind(stats, started.pid())) << "listing again after letting go";
    }
}

} // namespace
} // namespace tocka
