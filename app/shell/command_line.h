#pragma once
// The command line: `tocka [--version] [--help] [--wait-for-pid PID] [tocka://link ...]`.

#include <optional>
#include <string>
#include <vector>

namespace tocka {

struct CommandLine {
    // Given by a tocka that reopens itself: wait for that process (the old instance) to end,
    // at most kWaitForPidLimitMs, before taking over as the running instance.
    static constexpr const char* kWaitForPidOption = "--wait-for-pid";
    static constexpr int kWaitForPidLimitMs = 10'000;

    enum class Action { run, version, help, error };
    Action action = Action::run;
    std::vector<std::string> links; // tocka:// links to hand to the running instance
    std::optional<int> waitForPid;  // a positive process id
    std::string error;              // ready message for Action::error

    static CommandLine parse(const std::vector<std::string>& args); // args without argv[0]
    static std::string helpText();
};

} // namespace tocka
