#include "platform/linux/process_exit_wait.h"

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

extern char** environ;

namespace tocka {
namespace {

using Clock = std::chrono::steady_clock;

// Starts `sleep seconds` as a child; it stays a zombie after it ends until reap().
pid_t startSleep(const char* seconds) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>(seconds), nullptr};
    if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return 0;
    return pid;
}

void reap(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
}

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(ProcessExitWaitTest, AnEndedProcessReturnsAtOnce) {
    // One that ran and was reaped: no such process any more.
    const pid_t gone = startSleep("0");
    ASSERT_GT(gone, 0);
    reap(gone);
    const auto start = Clock::now();
    EXPECT_TRUE(ProcessExitWait::waitForExit(gone, 60'000));
    EXPECT_LT(msSince(start), 5'000);
    EXPECT_FALSE(ProcessExitWait::running(gone));
    // Beyond any pid the kernel hands out.
    EXPECT_TRUE(ProcessExitWait::waitForExit(2147483647, 60'000));
}

TEST(ProcessExitWaitTest, WaitsForAProcessThatEndsAfterAMoment) {
    const pid_t child = startSleep("0.3");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(ProcessExitWait::running(child));
    const auto start = Clock::now();
    // The child ends but is not reaped while we wait: a zombie counts as ended.
    EXPECT_TRUE(ProcessExitWait::waitForExit(child, 60'000, 10));
    EXPECT_GE(msSince(start), 200);
    EXPECT_FALSE(ProcessExitWait::running(child));
    reap(child);
}

TEST(ProcessExitWaitTest, GivesUpAtItsLimit) {
    const pid_t child = startSleep("60");
    ASSERT_GT(child, 0);
    const auto start = Clock::now();
    EXPECT_FALSE(ProcessExitWait::waitForExit(child, 200, 10));
    const long long waited = msSince(start);
    EXPECT_GE(waited, 200);
    EXPECT_LT(waited, 30'000);
    EXPECT_TRUE(ProcessExitWait::running(child));
    ::kill(child, SIGKILL);
    reap(child);
}

} // namespace
} // namespace tocka
