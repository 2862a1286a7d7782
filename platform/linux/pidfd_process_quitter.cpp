/*
 * Asks a process to end, by closing its windows if that reaches any and by SIGTERM otherwise. A
 * process descriptor is opened first and the start time compared after, so a reused pid is
 * reported as gone and not signalled.
 */
#include "platform/linux/pidfd_process_quitter.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace tocka {

PidfdProcessQuitter::PidfdProcessQuitter(std::function<std::optional<std::uint64_t>(std::int32_t)> startTimeOf,
                                         std::function<int(std::int32_t)> closeWindows)
    : startTimeOf_(std::move(startTimeOf)), closeWindows_(std::move(closeWindows)) {}

ProcessQuitter::Outcome PidfdProcessQuitter::quit(std::int32_t pid, std::uint64_t startTime) {
    if (pid <= 0) return Outcome::gone;
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH ? Outcome::gone : Outcome::failed;
    // Read with the descriptor already open: a match ties the descriptor to the intended process,
    // even if the pid is reused later. An unknown start time counts as gone.
    const std::optional<std::uint64_t> now = startTimeOf_ ? startTimeOf_(pid) : std::nullopt;
    if (!now || *now != startTime) {
        ::close(fd);
        return Outcome::gone;
    }
    if (closeWindows_ && closeWindows_(pid) > 0) {
        ::close(fd);
        return Outcome::sent;
    }
    const long sent = ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (sent == 0) return Outcome::sent;
    if (error == EPERM) return Outcome::notPermitted;
    if (error == ESRCH) return Outcome::gone;
    return Outcome::failed;
}

} // namespace tocka
