#include "core/foundation/trash.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/foundation/xdg_dirs.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;

Trash::Result failed(const fs::path& path, const std::string& why) {
    Trash::Result r;
    r.error = "\"" + path.filename().string() + "\" could not be moved to the Trash: " + why + ".";
    return r;
}

// Path value of a ".trashinfo" file: bytes outside the unreserved set (and '/') percent-encoded.
std::string percentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string deletionDate(const Clock& clock) {
    std::time_t t = std::time_t(std::floor(clock.now()));
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// A trash folder we may use: a real folder (not a link) owned by us, with files/ and info/.
// Creates what is missing with mode 0700. Empty string when usable, else the reason.
std::string prepareTrash(const fs::path& trash) {
    struct stat st {};
    if (::lstat(trash.c_str(), &st) != 0) {
        std::string err = XdgDirs::createDirectory(trash, 0700);
        if (!err.empty()) return err;
        if (::lstat(trash.c_str(), &st) != 0) return std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return "the trash folder is not a folder";
    if (st.st_uid != ::getuid()) return "the trash folder belongs to someone else";
    for (const char* sub : {"files", "info"}) {
        fs::path p = trash / sub;
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
        if (::lstat(p.c_str(), &st) != 0) return std::strerror(errno);
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return "the trash folder is damaged";
    }
    return {};
}

// The mount point of the file system holding `path` (whose device is `dev`).
fs::path topDirectory(const fs::path& path, dev_t dev) {
    fs::path top = path;
    for (fs::path p = path.parent_path();; p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || st.st_dev != dev) break;
        top = p;
        if (p == p.root_path()) break;
    }
    return top;
}

bool writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Candidate names: "name", then "stem.2.ext", "stem.3.ext", ...
std::string candidateName(const fs::path& name, int n) {
    if (n == 1) return name.string();
    return name.stem().string() + "." + std::to_string(n) + name.extension().string();
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// A trash folder's two halves, open.
struct TrashFolders {
    fs::path trash;
    int info = -1, files = -1;
    TrashFolders() = default;
    TrashFolders(const TrashFolders&) = delete;
    TrashFolders& operator=(const TrashFolders&) = delete;
    ~TrashFolders() { close(); }
    void close() {
        if (info >= 0) ::close(info);
        if (files >= 0) ::close(files);
        info = files = -1;
    }
    // Prepares `at` (see prepareTrash) and opens its halves; empty when usable, else the reason.
    std::string open(const fs::path& at) {
        close();
        trash = at;
        if (std::string err = prepareTrash(at); !err.empty()) return err;
        info = ::open((at / "info").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        files = ::open((at / "files").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (info < 0 || files < 0) {
            const int err = errno;
            close();
            return std::strerror(err);
        }
        return {};
    }
};

// Moves `sourceName` in the folder `sourceDirFd` into `trash` (on the same file system);
// `source` names it in messages and `infoPath` is the Path value.
Trash::Result moveInto(const fs::path& source, const TrashFolders& trash, const std::string& infoPath,
                       const Clock& clock, int sourceDirFd, const char* sourceName) {
    const fs::path name = source.filename();
    const std::string info = "[Trash Info]\nPath=" + percentEncode(infoPath) +
                             "\nDeletionDate=" + deletionDate(clock) + "\n";
    static std::atomic<unsigned> tempCounter{0};
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = candidateName(name, n);
        const std::string infoName = candidate + ".trashinfo";
        // The info file is created first, empty and exclusively: it reserves the name. Its text
        // is written to a temporary file renamed over it, as the desktop's own Trash does: the
        // file system then stores the text before the rename, so after a crash the info file is
        // empty or whole, without waiting for the disk once per item.
        int fd = ::openat(trash.info, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failed(source, std::string("cannot write to the Trash (") + std::strerror(errno) + ")");
        }
        ::close(fd);
        // A temporary name of this process (short: any name fits), created exclusively.
        char temp[64];
        for (int tries = 0; tries < 100; ++tries) {
            static const int pid = int(::getpid());
            std::snprintf(temp, sizeof temp, ".trashinfo-%d-%u", pid, tempCounter.fetch_add(1));
            fd = ::openat(trash.info, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0 || errno != EEXIST) break;
        }
        // Its blocks are taken before the text is written (where the file system can), so the
        // rename over the reserved name does not wait for the text to reach the disk.
        if (fd >= 0) (void)::fallocate(fd, 0, 0, off_t(info.size()));
        bool written = fd >= 0 && writeAll(fd, info);
        written = (fd >= 0 && ::close(fd) == 0) && written;
        written = written && ::renameat(trash.info, temp, trash.info, infoName.c_str()) == 0;
        if (!written) {
            int err = errno;
            if (fd >= 0) ::unlinkat(trash.info, temp, 0);
            ::unlinkat(trash.info, infoName.c_str(), 0);
            return failed(source, std::string("cannot write to the Trash (") + std::strerror(err) + ")");
        }
        if (::renameat2(sourceDirFd, sourceName, trash.files, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            Trash::Result r;
            r.trashedTo = trash.trash / "files" / candidate;
            return r;
        }
        int err = errno;
        ::unlinkat(trash.info, infoName.c_str(), 0);
        if (err == EEXIST) continue; // a leftover without info file holds that name
        return failed(source, std::strerror(err));
    }
    return failed(source, "the Trash has no free name left");
}

} // namespace

struct Trash::ScannedMover::Open {
    std::string home;         // without trailing slashes
    FdCloser homeFd{-1};
    TrashFolders trash;
    std::uint64_t trashDev = 0;
    int homeError = 0;
    uid_t uid = ::getuid();
};

Trash::ScannedMover::ScannedMover(const std::string& home, const Clock& clock)
    : clock_(clock), open_(std::make_unique<Open>()) {
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    open_->home = base;
    if (base.empty() || base == "/") return;
    open_->homeFd.fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (open_->homeFd.fd < 0) open_->homeError = errno;
}

Trash::ScannedMover::~ScannedMover() = default;

Trash::Result Trash::ScannedMover::move(const std::string& path, const FileIdentity& expected) {
    const std::string& base = open_->home;
    if (base.empty() || base == "/" || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
        path[base.size()] != '/')
        return failed(path, "it is not inside the home folder");
    const std::string relative = path.substr(base.size() + 1);
    const std::size_t slash = relative.find_last_of('/');
    const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") return failed(path, "it has no name");

    if (open_->homeFd.fd < 0) return failed(path, std::strerror(open_->homeError));
    FdCloser dirFd{FileWalk::openFolderBeneath(open_->homeFd.fd, parent)};
    if (dirFd.fd < 0) {
        const int err = errno;
        Trash::Result r = failed(path, err == ELOOP || err == EXDEV ? "it changed since the scan" : std::strerror(err));
        r.changed = err != ENOENT;
        return r;
    }
    const auto now = FileWalk::identify(dirFd.fd, leaf);
    if (!now || !(*now == expected) || now->uid != open_->uid) {
        Trash::Result r = failed(path, now ? "it changed since the scan" : "it is gone");
        r.changed = true;
        return r;
    }

    // The home Trash, prepared and opened for the first item and kept for the rest. One kept
    // from earlier items that fails (removed meanwhile) is opened afresh and tried once more.
    for (int attempt = 0;; ++attempt) {
        const bool kept = open_->trash.info >= 0;
        if (!kept) {
            std::string problem = open_->trash.open(homeTrash());
            struct stat ts {};
            if (problem.empty()) {
                if (::fstat(open_->trash.files, &ts) == 0) open_->trashDev = std::uint64_t(ts.st_dev);
                else problem = std::strerror(errno);
            }
            if (!problem.empty()) {
                open_->trash.close(); // the next item tries again
                return failed(path, problem);
            }
        }
        if (open_->trashDev != expected.dev) return failed(path, "it is on another disk than the Trash");
        const std::string trash = open_->trash.trash.string();
        if (trash == path || trash.rfind(path + "/", 0) == 0) return failed(path, "it holds the Trash");
        Trash::Result r = moveInto(fs::path(path), open_->trash, path, clock_, dirFd.fd, leaf.c_str());
        if (r.ok()) return r;
        open_->trash.close();
        if (!kept || attempt > 0) return r;
    }
}

Trash::Result Trash::moveScannedToTrash(const std::string& home, const std::string& path,
                                        const FileIdentity& expected, const Clock& clock) {
    return ScannedMover(home, clock).move(path, expected);
}

fs::path Trash::homeTrash() { return XdgDirs::dataHome() / "Trash"; }

Trash::Result Trash::moveToTrash(const fs::path& path, const Clock& clock) {
    if (path.empty()) return failed(path, "no file given");
    std::error_code ec;
    fs::path source = fs::absolute(path, ec).lexically_normal();
    if (ec) return failed(path, ec.message());
    if (!source.has_filename()) source = source.parent_path(); // "folder/" means the folder
    if (source == source.root_path()) return failed(path, "it is the root folder");

    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return failed(source, std::strerror(errno));

    // The home trash takes files of its own file system.
    const fs::path home = homeTrash();
    fs::path existing = home;
    struct stat hs {};
    while (::stat(existing.c_str(), &hs) != 0 && existing != existing.root_path()) existing = existing.parent_path();
    if (hs.st_dev == st.st_dev) {
        TrashFolders folders;
        if (std::string err = folders.open(home); !err.empty()) return failed(source, err);
        if (::stat(home.c_str(), &hs) == 0 && hs.st_dev == st.st_dev) {
            if (source == home || home.string().rfind(source.string() + "/", 0) == 0)
                return failed(source, "it holds the Trash");
            return moveInto(source, folders, source.string(), clock, AT_FDCWD, source.c_str());
        }
    }

    // Another file system: its own $topdir/.Trash-$uid.
    const fs::path top = topDirectory(source, st.st_dev);
    if (top == source) return failed(source, "it is the top of its file system");
    const fs::path trash = top / (".Trash-" + std::to_string(::getuid()));
    TrashFolders folders;
    if (std::string err = folders.open(trash); !err.empty())
        return failed(source, "no trash on its disk can take it (" + err + ")");
    struct stat ts {};
    if (::stat(trash.c_str(), &ts) != 0 || ts.st_dev != st.st_dev)
        return failed(source, "no trash on its disk can take it");
    if (source == trash || trash.string().rfind(source.string() + "/", 0) == 0)
        return failed(source, "it holds the Trash");
    return moveInto(source, folders, source.lexically_relative(top).string(), clock, AT_FDCWD, source.c_str());
}

} // namespace tocka
