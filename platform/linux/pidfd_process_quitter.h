#pragma once
// Quits a process through a pidfd: the pidfd is opened first, the start time checked after (so
// the pidfd surely names the process seen), then its windows are asked to close when it has any
// (as the user would close them), else SIGTERM goes through the pidfd.

#include <functional>
#include <optional>

#include "platform/ports/process_quitter.h"

namespace tocka {

class PidfdProcessQuitter final : public ProcessQuitter {
public:
    // `startTimeOf` reads a process's start time (none when it is gone).
    // `closeWindows` asks the windows of a process to close and tells how many it has (none by
    // default: every quit is a signal).
    explicit PidfdProcessQuitter(std::function<std::optional<std::uint64_t>(std::int32_t)> startTimeOf,
                                 std::function<int(std::int32_t)> closeWindows = {});
    Outcome quit(std::int32_t pid, std::uint64_t startTime) override;

private:
    std::function<std::optional<std::uint64_t>(std::int32_t)> startTimeOf_;
    std::function<int(std::int32_t)> closeWindows_;
};

} // namespace tocka
