#include "platform/linux/process_exit_wait.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace tocka {

bool ProcessExitWait::running(pid_t pid) {
    if (pid <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!stat || !std::getline(stat, text)) return false; // gone (or gone while being read)
    // "pid (comm) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    const char state = text[close + 2];
    return state != 'Z' && state != 'X';
}

bool ProcessExitWait::waitForExit(pid_t pid, int limitMs, int pollIntervalMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    const auto interval = std::chrono::milliseconds(std::max(1, pollIntervalMs));
    while (running(pid)) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(interval, deadline - now));
    }
    return true;
}

} // namespace tocka
