#include "core/foundation/trash.h"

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

// Moves `source` into `trash` (on the same file system). `infoPath` is the Path value.
Trash::Result moveInto(const fs::path& source, const fs::path& trash, const std::string& infoPath,
                       const Clock& clock, int sourceDirFd = AT_FDCWD, const char* sourceName = nullptr) {
    const fs::path name = source.filename();
    if (sourceName == nullptr) sourceName = source.c_str();
    const std::string info = "[Trash Info]\nPath=" + percentEncode(infoPath) +
                             "\nDeletionDate=" + deletionDate(clock) + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = candidateName(name, n);
        const fs::path infoFile = trash / "info" / (candidate + ".trashinfo");
        const fs::path target = trash / "files" / candidate;
        // The info file is created first, empty and exclusively: it reserves the name. Its text
        // is written to a temporary file renamed over it, as the desktop's own Trash does: the
        // file system then stores the text before the rename, so after a crash the info file is
        // empty or whole, without waiting for the disk once per item.
        int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failed(source, std::string("cannot write to the Trash (") + std::strerror(errno) + ")");
        }
        ::close(fd);
        std::string temp = (trash / "info" / ".trashinfo-XXXXXX").string(); // short: any name fits
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        // Its blocks are taken before the text is written (where the file system can), so the
        // rename over the reserved name does not wait for the text to reach the disk.
        if (fd >= 0) (void)::fallocate(fd, 0, 0, off_t(info.size()));
        bool written = fd >= 0 && writeAll(fd, info);
        written = (fd >= 0 && ::close(fd) == 0) && written;
        written = written && ::rename(temp.c_str(), infoFile.c_str()) == 0;
        if (!written) {
            int err = errno;
            if (fd >= 0) ::unlink(temp.c_str());
            ::unlink(infoFile.c_str());
            return failed(source, std::string("cannot write to the Trash (") + std::strerror(err) + ")");
        }
        if (::renameat2(sourceDirFd, sourceName, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            Trash::Result r;
            r.trashedTo = target;
            return r;
        }
        int err = errno;
        ::unlink(infoFile.c_str());
        if (err == EEXIST) continue; // a leftover without info file holds that name
        return failed(source, std::strerror(err));
    }
    return failed(source, "the Trash has no free name left");
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

Trash::Result Trash::moveScannedToTrash(const std::string& home, const std::string& path,
                                        const FileIdentity& expected, const Clock& clock) {
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty() || base == "/" || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
        path[base.size()] != '/')
        return failed(path, "it is not inside the home folder");
    const std::string relative = path.substr(base.size() + 1);
    const std::size_t slash = relative.find_last_of('/');
    const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") return failed(path, "it has no name");

    FdCloser homeFd{::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (homeFd.fd < 0) return failed(path, std::strerror(errno));
    FdCloser dirFd{FileWalk::openFolderBeneath(homeFd.fd, parent)};
    if (dirFd.fd < 0) {
        const int err = errno;
        Trash::Result r = failed(path, err == ELOOP || err == EXDEV ? "it changed since the scan" : std::strerror(err));
        r.changed = err != ENOENT;
        return r;
    }
    const auto now = FileWalk::identify(dirFd.fd, leaf);
    if (!now || !(*now == expected) || now->uid != ::getuid()) {
        Trash::Result r = failed(path, now ? "it changed since the scan" : "it is gone");
        r.changed = true;
        return r;
    }

    const fs::path trash = homeTrash();
    if (std::string err = prepareTrash(trash); !err.empty()) return failed(path, err);
    struct stat ts {};
    if (::stat(trash.c_str(), &ts) != 0 || std::uint64_t(ts.st_dev) != expected.dev)
        return failed(path, "it is on another disk than the Trash");
    if (trash.string() == path || trash.string().rfind(path + "/", 0) == 0) return failed(path, "it holds the Trash");
    return moveInto(fs::path(path), trash, path, clock, dirFd.fd, leaf.c_str());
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
        if (std::string err = prepareTrash(home); !err.empty()) return failed(source, err);
        if (::stat(home.c_str(), &hs) == 0 && hs.st_dev == st.st_dev) {
            if (source == home || home.string().rfind(source.string() + "/", 0) == 0)
                return failed(source, "it holds the Trash");
            return moveInto(source, home, source.string(), clock);
        }
    }

    // Another file system: its own $topdir/.Trash-$uid.
    const fs::path top = topDirectory(source, st.st_dev);
    if (top == source) return failed(source, "it is the top of its file system");
    const fs::path trash = top / (".Trash-" + std::to_string(::getuid()));
    if (std::string err = prepareTrash(trash); !err.empty())
        return failed(source, "no trash on its disk can take it (" + err + ")");
    struct stat ts {};
    if (::stat(trash.c_str(), &ts) != 0 || ts.st_dev != st.st_dev)
        return failed(source, "no trash on its disk can take it");
    if (source == trash || trash.string().rfind(source.string() + "/", 0) == 0)
        return failed(source, "it holds the Trash");
    return moveInto(source, trash, source.lexically_relative(top).string(), clock);
}

} // namespace tocka
