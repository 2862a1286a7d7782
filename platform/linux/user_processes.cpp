/*
 * Lists one user's processes from a /proc tree and watches a single process for its end. list()
 * walks the numeric folders, reads the files of each through readProcText() and picks APPIMAGE out
 * of the environment block. ProcessExitWatch stands apart: it holds a pidfd and lets the event
 * loop report when it becomes readable.
 */
#include "platform/linux/user_processes.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>

#include <QMetaObject>
#include <QSocketNotifier>

#include "core/health/proc_readers.h"

namespace tocka {

namespace {

// At most `limit` bytes of a /proc file; empty when it cannot be read.
std::string readProcText(const std::string& path, size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string text;
    char buffer[8192];
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    // Reads come in chunks of up to 8192 bytes, so the text can overshoot: a limit of 4096 may be
    // passed by the first read.
    if (text.size() > limit) text.resize(limit);
    return text;
}

} // namespace

namespace UserProcesses {

std::string environmentValue(const std::string& environ, const std::string& name) {
    const std::string key = name + "=";
    size_t start = 0;
    while (start < environ.size()) {
        size_t end = environ.find('\0', start);
        if (end == std::string::npos) end = environ.size();
        // Compared only at the start of an entry, so a longer name that ends in the key doesn't
        // match. In "A=1\0B=2", asking for B skips to offset 4 and returns "2".
        if (environ.compare(start, key.size(), key) == 0) return environ.substr(start + key.size(), end - start - key.size());
        start = end + 1;
    }
    return {};
}

std::vector<UserProcess> list(std::uint32_t uid, const std::string& procRoot) {
    std::vector<UserProcess> out;
    DIR* dir = ::opendir(procRoot.c_str());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Drops names that aren't wholly a number, such as "self" or "12x".
        if (pid <= 0 || *end != '\0' || pid > INT32_MAX) continue;
        const std::string base = procRoot + "/" + e->d_name;
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != uid) continue;
        const auto stat = ProcReaders::processStat(readProcText(base + "/stat", 4096));
        if (!stat) continue;
        UserProcess p;
        p.pid = std::int32_t(pid);
        p.startTime = stat->startTime;
        char target[PATH_MAX];
        const ssize_t n = ::readlink((base + "/exe").c_str(), target, sizeof target);
        // readlink() writes no terminating NUL, so the length has to come from its result.
        if (n > 0) p.exe.assign(target, size_t(n));
        p.appImage = environmentValue(readProcText(base + "/environ", 1 << 20), "APPIMAGE");
        out.push_back(std::move(p));
    }
    ::closedir(dir);
    return out;
}

} // namespace UserProcesses

ProcessExitWatch::ProcessExitWatch(std::int32_t pid, std::function<void()> ended, QObject* parent) : QObject(parent) {
    fd_ = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd_ < 0) {
        // Queued, so the callback doesn't run inside the constructor, before the caller holds the
        // object. It is dropped if the watch is destroyed first.
        QMetaObject::invokeMethod(this, [ended] { ended(); }, Qt::QueuedConnection);
        return;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this, ended] {
        // A pidfd stays readable after the process has ended; left enabled, the notifier would
        // fire again and again.
        notifier_->setEnabled(false);
        ended();
    });
}

ProcessExitWatch::~ProcessExitWatch() {
    // The notifier goes first, because it watches the descriptor closed next.
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

} // namespace tocka
