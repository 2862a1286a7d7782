#pragma once
// Waiting for another process to end, by watching /proc: used by a tocka that was started to
// replace a running one ("Quit & Reopen tocka"), so it does not hand itself over to the instance
// that is about to quit.

#include <sys/types.h>

namespace tocka {

struct ProcessExitWait {
    // How often /proc is looked at while waiting.
    static constexpr int kPollIntervalMs = 25;

    // Waits until process `pid` has ended, at most `limitMs` milliseconds. True when it ended:
    // no such process, or a zombie (it has exited and only waits for its parent); at once when
    // that is so already. False when the limit passed first. `pid` must be positive.
    static bool waitForExit(pid_t pid, int limitMs, int pollIntervalMs = kPollIntervalMs);
    // Whether process `pid` runs now (exists and is not a zombie).
    static bool running(pid_t pid);
};

} // namespace tocka
