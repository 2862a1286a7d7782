/*
 * Samples CPU, memory, process, disk and port figures, mostly from text under /proc that
 * ProcReaders parses. A process snapshot walks /proc, reads the numeric entries through
 * readProcessStat and moves usable descriptors from kept_ to keptNext_; what stays behind is
 * closed before the two lists are swapped. Two mutexes split the shared state: bufferLock_ guards
 * the reused text buffer, keptLock_ the descriptor lists and the directory listing. The home
 * volume is read on a detached thread that outlives a slow call, and ports come from a child
 * process read over a pipe until a deadline.
 */
#include "platform/linux/proc_system_stats.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <QDir>

#include "core/health/proc_readers.h"

extern char** environ;

namespace tocka {

namespace {

std::string procHomeFolder() { return QDir::homePath().toStdString(); }

// Undoes the octal escapes of /proc/self/mountinfo ("\040" for a space).
std::string procUnescapeMount(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit((unsigned char)text[i + 1])) {
            // The three digits are base 8: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. The
            // loop's own ++i steps over the fourth character.
            out.push_back(char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The volume's name: the label of the device mounted at the longest mount point above `path`,
// else that mount point.
std::string procVolumeName(const std::string& path) {
    FILE* f = std::fopen("/proc/self/mountinfo", "re");
    std::string best = "/", source;
    if (f) {
        char line[4096];
        while (std::fgets(line, sizeof line, f)) {
            // id parent major:minor root mountpoint options ... - fstype source superoptions
            char root[1024], mount[1024];
            if (std::sscanf(line, "%*d %*d %*s %1023s %1023s", root, mount) != 2) continue;
            std::string point = procUnescapeMount(mount);
            // The character after the prefix must be a slash, so "/home" counts as above
            // "/home/ann" but "/ho" does not. "/" is a case of its own because it already ends in
            // the slash the test looks for.
            bool above = path == point || point == "/" ||
                         (path.compare(0, point.size(), point) == 0 && path.size() > point.size() && path[point.size()] == '/');
            // Equal lengths pass, so of two mounts on the same point the later line wins, which is
            // the one mounted over the other.
            if (!above || point.size() < best.size()) continue;
            // The number of optional fields before the dash varies, so the file system type and
            // source are found from the separator and not by counting columns.
            const char* dash = std::strstr(line, " - ");
            char fstype[256] = "", src[1024] = "";
            if (dash) std::sscanf(dash + 3, "%255s %1023s", fstype, src);
            best = point;
            source = procUnescapeMount(src);
        }
        std::fclose(f);
    }
    // Sources that are not paths, such as "tmpfs" or "host:/share", have no device to look up and
    // fall through to the mount point.
    if (!source.empty() && source[0] == '/') {
        char real[PATH_MAX];
        if (realpath(source.c_str(), real)) {
            if (DIR* labels = opendir("/dev/disk/by-label")) {
                while (dirent* e = readdir(labels)) {
                    if (e->d_name[0] == '.') continue;
                    std::string link = std::string("/dev/disk/by-label/") + e->d_name;
                    char target[PATH_MAX];
                    // Both sides are resolved because the entries in by-label are symbolic links
                    // and the mount source may be one too, as with /dev/mapper names; only the
                    // final device paths can be compared.
                    if (realpath(link.c_str(), target) && std::strcmp(target, real) == 0) {
                        std::string label = procUnescapeMount(std::string(e->d_name));
                        // udev writes "\x20" for a space in a label.
                        std::string clean;
                        for (std::size_t i = 0; i < label.size(); ++i) {
                            // The octal pass leaves this form alone, since an "x" and not a digit
                            // follows the backslash. Other \x sequences are copied as they stand.
                            if (label.compare(i, 4, "\\x20") == 0) {
                                clean.push_back(' ');
                                i += 3;
                            } else {
                                clean.push_back(label[i]);
                            }
                        }
                        closedir(labels);
                        return clean;
                    }
                }
                closedir(labels);
            }
        }
    }
    return best;
}

} // namespace

// What homeVolume and its reader thread share. Both hold it through a shared_ptr, so a thread
// stuck in statvfs can still finish and store its result after the ProcSystemStats object is gone.
// `lock` guards the two fields below `done`.
struct ProcSystemStats::VolumeState {
    std::mutex lock;
    std::condition_variable done;
    bool inFlight = false;
    std::optional<HomeVolume> last;
};

ProcSystemStats::ProcSystemStats() : volume_(std::make_shared<VolumeState>()) {
    // When this fails procFd_ stays -1, and the /proc readers answer with nothing instead of
    // failing here.
    procFd_ = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    buffer_.reserve(64 * 1024);
}

ProcSystemStats::~ProcSystemStats() {
    // Must run while the object is whole, since it takes keptLock_. The reader thread of
    // homeVolume is not waited for: it touches nothing but its own VolumeState.
    releaseProcessFiles();
    if (procFd_ >= 0) ::close(procFd_);
}

// Files under /proc report no useful size, so this reads until end of file. A read error after
// some data ends the loop like end of file does, and what was read counts as success; an empty
// file counts as failure. Callers that pass buffer_ must hold bufferLock_ until they have parsed
// it.
bool ProcSystemStats::readProc(const char* relative, std::string& out, std::size_t limit) {
    out.clear();
    if (procFd_ < 0) return false;
    int fd = ::openat(procFd_, relative, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(chunk, std::size_t(n));
        // Checked after the append, so the last chunk is kept whole: with a limit of 4096, a first
        // read of 6000 bytes leaves 6000 in `out` and stops there.
        if (out.size() >= limit) break;
    }
    ::close(fd);
    return !out.empty();
}

std::optional<CPUTicks> ProcSystemStats::cpuTicks() {
    std::lock_guard guard(bufferLock_);
    // The line with the totals over all CPUs comes first in /proc/stat, so the head of the file is
    // enough and the long per-interrupt counts further down can be left out.
    if (!readProc("stat", buffer_, 4096)) return std::nullopt;
    return ProcReaders::cpuTicks(buffer_);
}

std::optional<MemoryUsage> ProcSystemStats::memory() {
    std::lock_guard guard(bufferLock_);
    if (!readProc("meminfo", buffer_)) return std::nullopt;
    return ProcReaders::memory(buffer_);
}

std::optional<MemoryPressure> ProcSystemStats::memoryPressure() {
    std::lock_guard guard(bufferLock_);
    // The file is absent on kernels built or booted without pressure stall information; the answer
    // is then nullopt.
    if (!readProc("pressure/memory", buffer_)) return std::nullopt;
    return ProcReaders::pressure(buffer_);
}

// Starts a read unless one is still running, then waits up to kVolumeWaitMs for it. On a timeout
// the previous figures are returned, or nullopt when there are none yet. A hung mount ties up one
// thread at most per object, because inFlight stays true and later calls just wait for the same
// read.
std::optional<SystemStats::HomeVolume> ProcSystemStats::homeVolume() {
    std::shared_ptr<VolumeState> state = volume_;
    std::unique_lock lock(state->lock);
    if (!state->inFlight) {
        state->inFlight = true;
        // Captures `state` and not `this`, so the thread does not depend on the object's lifetime.
        // It blocks on the lock only after the slow calls, and the caller's wait_for releases that
        // lock meanwhile.
        std::thread([state] {
            const std::string home = procHomeFolder();
            std::optional<HomeVolume> read;
            struct statvfs s {};
            if (::statvfs(home.c_str(), &s) == 0 && s.f_blocks > 0) {
                // f_blocks and f_bavail count units of f_frsize; f_bsize stands in when a file
                // system reports 0 there. With 4096-byte units, 1,000,000 blocks make
                // 4,096,000,000 bytes.
                const long double unit = s.f_frsize ? s.f_frsize : s.f_bsize;
                const long double total = (long double)s.f_blocks * unit, available = (long double)s.f_bavail * unit;
                // Converting a floating value beyond the int64 range is undefined, so sizes above
                // 9.2e18 are cut to just under the int64 maximum of about 9.22e18.
                auto clamp64 = [](long double v) { return v > 9.2e18L ? std::int64_t(9'200'000'000'000'000'000LL) : std::int64_t(v); };
                read = HomeVolume{StorageUsage(clamp64(total), clamp64(available)), procVolumeName(home)};
            }
            std::lock_guard done(state->lock);
            state->inFlight = false;
            // A read that finished and failed clears the old figures. They stand in for a read
            // that is still pending, not for one that failed.
            if (read) state->last = read;
            else state->last.reset();
            state->done.notify_all();
        }).detach();
    }
    state->done.wait_for(lock, std::chrono::milliseconds(kVolumeWaitMs), [&] { return !state->inFlight; });
    return state->last;
}

namespace {

// The most process files kept open: half the soft descriptor limit, so the rest of the program
// always has the other half. The limit is left as it is: programs tocka starts inherit it, and
// some of them cannot use descriptors past the classic 1024.
std::size_t procKeptFilesLimit() {
    // Computed once per process. A soft limit of 1024 gives 512 kept files and an unlimited one
    // 4096; when the limit can't be read the result is 0, so no new descriptor is kept.
    static const std::size_t limit = [] {
        constexpr rlim_t unlimitedStandIn = 8192;
        rlimit r{};
        if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return std::size_t(0);
        const rlim_t soft = r.rlim_cur == RLIM_INFINITY ? unlimitedStandIn : r.rlim_cur;
        return std::size_t(soft / 2);
    }();
    return limit;
}

// The record layout the getdents64 system call writes, declared here for reading the raw buffer.
// Records vary in length: d_reclen, not sizeof, leads to the next one.
struct ProcDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

} // namespace

// Tries the kept descriptor first and falls back to a fresh open when that fails or reads another
// process. The caller must hold keptLock_, and kept_ must be sorted by pid for the binary search.
// On return, a descriptor used here is either in keptNext_ or closed.
std::optional<ProcReaders::ProcessStat> ProcSystemStats::readProcessStat(std::int32_t pid, const char* name, char* line,
                                                                          std::size_t size) {
    // The last snapshot's descriptor for this pid, taken over (so the sweep does not close it).
    auto kept = std::lower_bound(kept_.begin(), kept_.end(), pid, [](const KeptStat& k, std::int32_t p) { return k.pid < p; });
    if (kept != kept_.end() && kept->pid == pid && kept->fd >= 0) {
        // Leaves -1 behind in kept_, so from here on this function owns the descriptor and has to
        // store or close it on each path.
        const int fd = std::exchange(kept->fd, -1);
        ssize_t n;
        do {
            // Reading at offset 0 makes the kernel produce the line anew, and pread needs no seek
            // in between.
            n = ::pread(fd, line, size, 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0 && std::size_t(n) < size) {
            // The descriptor still reads the process it was opened for (a process that ended
            // answers ESRCH, even when its pid is in use again); its start time says so too.
            auto stat = ProcReaders::processStat(std::string_view(line, std::size_t(n)));
            if (stat && stat->pid == pid && stat->startTime == kept->startTime) {
                keptNext_.push_back({pid, fd, kept->startTime});
                return stat;
            }
        }
        ::close(fd); // that process ended: the pid, if listed, is another's now
    }
    char path[64];
    std::snprintf(path, sizeof path, "%s/stat", name);
    const int fd = ::openat(procFd_, path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt; // gone meanwhile, or hidden from us
    ssize_t n;
    do {
        n = ::read(fd, line, size);
    } while (n < 0 && errno == EINTR);
    // A full buffer would mean a line cut short.
    std::optional<ProcReaders::ProcessStat> stat;
    if (n > 0 && std::size_t(n) < size) stat = ProcReaders::processStat(std::string_view(line, std::size_t(n)));
    // The limit is tested where a descriptor is newly opened. Past it the line is still returned,
    // and that process costs an open and a close in each snapshot.
    if (stat && stat->pid == pid && keptNext_.size() < keptLimit_) keptNext_.push_back({pid, fd, stat->startTime});
    else ::close(fd);
    return stat;
}

// Takes one snapshot of the processes, zombies and dead ones left out. Holding keptLock_
// throughout keeps releaseProcessFiles from closing descriptors in use. If the listing breaks off
// midway, the processes found so far are still returned.
std::vector<SystemStats::ProcessTimes> ProcSystemStats::processTimes() {
    std::vector<ProcessTimes> out;
    if (procFd_ < 0) return out;
    std::lock_guard guard(keptLock_);
    if (!keptLimitSet_) {
        keptLimit_ = procKeptFilesLimit();
        keptLimitSet_ = true;
    }
    if (listFd_ < 0) {
        listFd_ = ::openat(procFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd_ < 0) return out;
    } else if (::lseek(listFd_, 0, SEEK_SET) != 0) {
        return out;
    }
    if (listBuffer_.empty()) listBuffer_.resize(32 * 1024);
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100;
    static const long pageSize = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    out.reserve(kept_.size() + 64);
    keptNext_.clear();
    keptNext_.reserve(std::min(keptLimit_, kept_.size() + 64));
    // A process's stat line is one record the kernel builds whole (its name is at most 64
    // bytes), so one read gets all of it.
    char line[4096];
    bool listed = true;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, listFd_, listBuffer_.data(), listBuffer_.size());
        if (got < 0 && errno == EINTR) continue;
        // Remembered so that the directory is closed below and opened anew by the next call.
        if (got < 0) listed = false;
        if (got <= 0) break;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const ProcDirent64*>(listBuffer_.data() + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            // Process folders start with a digit from 1 to 9, which skips ".", "self", "meminfo"
            // and the like before the full parse.
            if (name[0] < '1' || name[0] > '9') continue;
            std::int64_t pid = 0;
            for (const char* c = name; *c; ++c) {
                // The bound is tested before multiplying, so the value stays small: 2147483647
                // passes, while an eleventh digit meets 2147483640 > 214748364 and is refused. A
                // ten-digit number just over the maximum, such as 2147483648, gets through here
                // and is stopped by the check after the loop.
                if (*c < '0' || *c > '9' || pid > 0x7fffffff / 10) {
                    pid = -1;
                    break;
                }
                pid = pid * 10 + (*c - '0');
            }
            if (pid <= 0 || pid > 0x7fffffff) continue;
            const auto stat = readProcessStat(std::int32_t(pid), name, line, sizeof line);
            if (!stat || stat->state == 'Z' || stat->state == 'X') continue;
            // At 100 ticks per second one tick is 10,000,000 ns. Resident memory is counted in
            // pages: 2560 pages of 4096 bytes are 10,485,760 bytes.
            out.push_back({stat->pid, ProcessCPU::nanos(stat->cpuTicks, 1'000'000'000u, std::uint32_t(ticksPerSecond)),
                           stat->rssPages * std::uint64_t(pageSize), stat->startTime});
        }
    }
    // Descriptors of processes no longer listed: those processes are gone.
    for (KeptStat& k : kept_)
        if (k.fd >= 0) ::close(k.fd);
    // Has to follow the sweep: the swap puts the old entries into keptNext_, and clearing that
    // list would lose descriptors not yet closed.
    kept_.swap(keptNext_);
    keptNext_.clear();
    // /proc lists pids in ascending order; should it not, the lookups still need them sorted.
    if (!std::is_sorted(kept_.begin(), kept_.end(), [](const KeptStat& a, const KeptStat& b) { return a.pid < b.pid; }))
        std::sort(kept_.begin(), kept_.end(), [](const KeptStat& a, const KeptStat& b) { return a.pid < b.pid; });
    if (!listed) {
        ::close(listFd_);
        listFd_ = -1;
    }
    return out;
}

// Gives back the descriptors and the memory between uses. processTimes may be called again
// afterwards: it sees listFd_ at -1 and an empty listBuffer_ and sets both up anew, at the cost of
// opening each stat file again. The limit is kept.
void ProcSystemStats::releaseProcessFiles() {
    std::lock_guard guard(keptLock_);
    for (KeptStat& k : kept_)
        if (k.fd >= 0) ::close(k.fd);
    kept_.clear();
    kept_.shrink_to_fit();
    keptNext_.clear();
    keptNext_.shrink_to_fit();
    if (listFd_ >= 0) ::close(listFd_);
    listFd_ = -1;
    listBuffer_.clear();
    listBuffer_.shrink_to_fit();
}

std::size_t ProcSystemStats::keptProcessFiles() {
    std::lock_guard guard(keptLock_);
    return kept_.size();
}

void ProcSystemStats::setKeptProcessFilesLimit(std::size_t limit) {
    std::lock_guard guard(keptLock_);
    keptLimit_ = limit;
    // Marks the limit as chosen, so the first processTimes does not replace it with the one
    // derived from the descriptor limit.
    keptLimitSet_ = true;
}

std::optional<std::string> ProcSystemStats::processName(std::int32_t pid) {
    // A local string instead of buffer_, so this needs no lock and can run beside the other
    // readers.
    std::string text;
    char path[64];
    std::snprintf(path, sizeof path, "%d/comm", pid);
    if (!readProc(path, text, 4096)) return std::nullopt;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return std::nullopt;
    return ProcReaders::oneLine(text);
}

std::optional<std::string> ProcSystemStats::processFolder(std::int32_t pid) {
    if (procFd_ < 0) return std::nullopt;
    char path[64], target[PATH_MAX + 1];
    std::snprintf(path, sizeof path, "%d/cwd", pid);
    ssize_t n = ::readlinkat(procFd_, path, target, PATH_MAX);
    if (n <= 0) return std::nullopt;
    // readlinkat writes no terminating zero, so the length has to come from its result.
    std::string folder(target, std::size_t(n));
    if (folder == "/") return std::nullopt;
    return ProcReaders::oneLine(folder);
}

// Start time and pid together tell a process from a later one with the same pid. A zombie counts
// as ended, as it does in processTimes.
std::optional<std::uint64_t> ProcSystemStats::processStartTime(std::int32_t pid) {
    std::string text;
    char path[64];
    std::snprintf(path, sizeof path, "%d/stat", pid);
    if (!readProc(path, text, 4096)) return std::nullopt;
    auto stat = ProcReaders::processStat(text);
    if (!stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
    return stat->startTime;
}

std::string ProcSystemStats::lsofPath() {
    const char* overridden = std::getenv("TOCKA_LSOF");
    return overridden && *overridden ? overridden : "/usr/bin/lsof";
}

// Runs lsof and parses its output. Each failure is told in scan.failure and leaves the ports unset
// here. The call blocks until lsof ends or the deadline passes, and the child is waited for in
// both cases, so no zombie stays behind.
SystemStats::PortScan ProcSystemStats::listeningPorts() {
    PortScan scan;
    const std::string program = lsofPath();
    int out[2];
    // Close-on-exec keeps both pipe ends out of lsof and of programs other threads start
    // meanwhile. The copy dup2 makes on standard output does not carry the flag, so lsof can write
    // to it.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        scan.failure = std::string("no pipe for lsof (") + std::strerror(errno) + ")";
        return scan;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> env{"LC_ALL=C", "LANG=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string a0 = program, a1 = "-nP", a2 = "-iTCP", a3 = "-sTCP:LISTEN";
    // -n and -P keep addresses and ports as numbers, which spares name lookups that could use up
    // the deadline.
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t child = -1;
    int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns the error number itself; errno is not the place to look.
    if (spawned != 0) {
        ::close(out[0]);
        scan.failure = spawned == ENOENT ? "lsof is not installed at " + program
                                         : "lsof could not be started (" + std::string(std::strerror(spawned)) + ")";
        return scan;
    }
    std::string text;
    bool timedOut = false, tooLong = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLsofDeadlineMs);
    char chunk[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        // A poll that ran out of time goes back to the top, where the deadline check decides. When
        // lsof closes its end, poll reports that as ready and the read below returns 0.
        if (ready <= 0) continue;
        ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, std::size_t(n));
        if (text.size() > kLsofMaxOutput) {
            tooLong = true;
            break;
        }
    }
    ::close(out[0]);
    // Must come before waitpid, which would otherwise wait for as long as lsof keeps running.
    if (timedOut || tooLong) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The two own reasons are tested before the signal: after the SIGKILL above, the status alone
    // would read as "stopped by signal 9".
    if (timedOut) {
        scan.failure = "lsof did not finish within 3 seconds";
        return scan;
    }
    if (tooLong) {
        scan.failure = "lsof printed more than 4 MiB";
        return scan;
    }
    if (WIFSIGNALED(status)) {
        scan.failure = "lsof was stopped by signal " + std::to_string(WTERMSIG(status));
        return scan;
    }
    // lsof ends with 1 when it finds nothing to list.
    if (WIFEXITED(status) && WEXITSTATUS(status) > 1) {
        scan.failure = "lsof failed with exit code " + std::to_string(WEXITSTATUS(status));
        return scan;
    }
    scan.ports = ListeningPortParser::parse(text);
    return scan;
}

} // namespace tocka
