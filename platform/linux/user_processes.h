#pragma once
// The processes of this user as the uninstaller needs them: which program each runs and which
// AppImage started it ($APPIMAGE, set by the AppImage runtime), read from /proc. Processes of
// other users are not seen. Plus a watch that tells when a process ends, through a pidfd.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

class QSocketNotifier;

namespace tocka {

struct UserProcess {
    std::int32_t pid = 0;
    std::uint64_t startTime = 0; // clock ticks after boot, as /proc/<pid>/stat says
    std::string exe;             // the executable's path (bytes); empty when unreadable
    std::string appImage;        // $APPIMAGE of the process; empty when unset
    bool operator==(const UserProcess&) const = default;
};

namespace UserProcesses {
// Every process under `procRoot` owned by `uid`, by pid. Vanishing processes are skipped.
std::vector<UserProcess> list(std::uint32_t uid, const std::string& procRoot = "/proc");
// The value of `name` in a NUL-separated environment block; empty when missing.
std::string environmentValue(const std::string& environ, const std::string& name);
} // namespace UserProcesses

// Calls `ended` on the main thread once the process ends. Nothing happens when no pidfd can be
// opened (the process is gone already: `ended` is called from the event loop then).
class ProcessExitWatch : public QObject {
    Q_OBJECT
public:
    ProcessExitWatch(std::int32_t pid, std::function<void()> ended, QObject* parent = nullptr);
    ~ProcessExitWatch() override;

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tocka
