/*
 * Walks a tree depth first with a stack of Frames instead of recursion: a folder's names are read
 * in one go when it is pushed, then taken one at a time, looked at with statx, given to the
 * visitor and, for a folder to descend into, opened and pushed. path and relative are buffers
 * shared by the whole walk, so the views in a WalkEntry hold only during the visitor call. The
 * tree may change between a look and an open, so sameFolder checks each folder after opening it.
 * The two public open functions try openat2 and fall back to openComponents on ENOSYS.
 */
#include "core/foundation/file_walk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace tocka {
namespace filewalk_detail {

constexpr unsigned kStatxMask =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_NLINK | STATX_BLOCKS | STATX_SIZE | STATX_MTIME | STATX_CTIME;
// AT_NO_AUTOMOUNT keeps a mere look from mounting something; AT_STATX_DONT_SYNC lets a network
// file system answer from cached attributes.
constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
// Folder descriptors kept open along the current path; deeper trees reopen parents through "..".
constexpr int kMaxOpenFolders = 48;

// An inode number is unique only within one file system, so the device belongs to the key.
struct DevIno {
    std::uint64_t dev, ino;
    bool operator==(const DevIno&) const = default;
};
struct DevInoHash {
    // Different pairs may share a hash: {dev 5, ino 2} and {dev 36, ino 1} both give 67 before
    // hashing, and operator== tells them apart.
    std::size_t operator()(const DevIno& d) const noexcept { return std::hash<std::uint64_t>()(d.ino * 31 + d.dev); }
};

// Joins the two halves into the form of st_dev, which sameFolder compares with it.
std::uint64_t devOf(const struct statx& sx) { return makedev(sx.stx_dev_major, sx.stx_dev_minor); }

WalkKind kindOf(const struct statx& sx) {
    if (S_ISREG(sx.stx_mode)) return WalkKind::file;
    if (S_ISDIR(sx.stx_mode)) return WalkKind::folder;
    if (S_ISLNK(sx.stx_mode)) return WalkKind::link;
    return WalkKind::other;
}

int statxAt(int dirFd, const char* name, struct statx* sx) {
    int rc;
    do rc = ::statx(dirFd, name, kStatxFlags, kStatxMask, sx);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// A folder being listed: all its names read at once, so its descriptor may be closed while
// deeper folders are walked.
struct Frame {
    // -1 while closed to save descriptors; the frame on top of the stack has to be open, as its
    // names are looked up through it.
    int fd = -1;
    std::string names; // NUL-separated
    // Byte offset into names, not a count of entries.
    std::size_t next = 0;
    // Lengths of path and relative up to this folder's own name, without a trailing slash; cutting
    // the buffers to them drops whatever a deeper entry added.
    std::size_t pathLen = 0;
    std::size_t relLen = 0;
    int depth = 0;
    DevIno id{};
};

// Lays out a record as getdents64 returns it. The name runs on past name[1] to its NUL, so records
// are stepped by reclen, never by sizeof.
struct Dirent64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Reads every name of the folder `fd` (without "." and ".."). False when listing failed.
bool readNames(int fd, std::string& out) {
    // Shared by all calls on a thread, which keeps 64 KiB off the stack; names are copied to `out`
    // before the next call overwrites it. The alignment suits the 64-bit members of Dirent64.
    alignas(8) static thread_local char buf[64 * 1024];
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<const Dirent64*>(buf + off);
            const char* name = d->name;
            // Compares up to the NUL, so ".git" and "..a" are kept.
            if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))) {
                out.append(name);
                out.push_back('\0');
            }
            off += d->reclen;
        }
    }
}

// O_NOFOLLOW makes the open fail when a link has taken the folder's place since it was looked at.
int openFolderAt(int dirFd, const char* name) {
    int fd;
    do fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Asks the descriptor, not the name, so a rename after the open cannot change the answer.
bool sameFolder(int fd, const DevIno& id) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && std::uint64_t(st.st_dev) == id.dev &&
           std::uint64_t(st.st_ino) == id.ino;
}

long openat2Call(int dirFd, const char* path, std::uint64_t resolve) {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
    how.resolve = resolve;
    long fd;
    // The kernel answers EAGAIN when a rename or mount elsewhere raced with its check of a ".."
    // step; trying again is the expected reply.
    do fd = ::syscall(SYS_openat2, dirFd, path, &how, sizeof how);
    while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    return fd;
}

// Without openat2: one component at a time, each opened with O_NOFOLLOW; ".." refused.
int openComponents(int dirFd, const std::string& relative) {
    // A duplicate, so the loop can close `cur` after each step while the caller's dirFd stays
    // open.
    int cur = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (cur < 0) return -1;
    std::size_t i = 0;
    // "a//b/." gives the parts "a", "", "b" and ".", of which only "a" and "b" are opened.
    while (i < relative.size()) {
        std::size_t j = relative.find('/', i);
        if (j == std::string::npos) j = relative.size();
        std::string part = relative.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        // Refused wherever it stands, even in "a/..", with the errno openat2 uses for a path that
        // leaves its start.
        if (part == "..") {
            ::close(cur);
            errno = EXDEV;
            return -1;
        }
        int next = openFolderAt(cur, part.c_str());
        // Saved because close may overwrite errno.
        int err = errno;
        ::close(cur);
        if (next < 0) {
            errno = err;
            return -1;
        }
        cur = next;
    }
    return cur;
}

} // namespace filewalk_detail

using namespace filewalk_detail;

int FileWalk::openFolderBeneath(int dirFd, const std::string& relative) {
    // The kernel refuses an empty path with ENOENT, hence ".".
    const char* path = relative.empty() ? "." : relative.c_str();
    long fd = openat2Call(dirFd, path, RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    // Only a kernel without openat2 leads to the fallback; other errors, such as ELOOP for a link,
    // are the answer itself.
    if (fd < 0 && errno == ENOSYS) return openComponents(dirFd, relative);
    return int(fd);
}

int FileWalk::openFolderNoLinks(const std::string& absolute) {
    // With AT_FDCWD a relative path would be resolved from the current directory.
    if (absolute.empty() || absolute[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    long fd = openat2Call(AT_FDCWD, absolute.c_str(), RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd < 0 && errno == ENOSYS) {
        int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return -1;
        // "/usr/lib" is opened as "usr/lib" below root. For "/" the rest is empty and r is a
        // duplicate, so closing root leaves it open.
        int r = openComponents(root, absolute.substr(1));
        int err = errno;
        ::close(root);
        errno = err;
        return r;
    }
    return int(fd);
}

std::optional<FileIdentity> FileWalk::identify(int dirFd, const std::string& name) {
    struct statx sx {};
    if (statxAt(dirFd, name.c_str(), &sx) != 0) return std::nullopt;
    // Only the type bits of the mode are kept, so a chmod does not change the identity.
    return FileIdentity{devOf(sx), sx.stx_ino, sx.stx_uid, std::uint32_t(sx.stx_mode & S_IFMT)};
}

WalkTotals FileWalk::walk(int dirFd, const std::string& root, const Visitor& visit, const std::atomic<bool>* stop) {
    WalkTotals totals;
    // Holds only entries with more than one link, which keeps it small on ordinary trees.
    std::unordered_set<DevIno, DevInoHash> seenLinks;
    std::string path = root;
    std::string relative;

    // Looks at one entry; fills `e` and returns false when it vanished or cannot be read.
    auto describe = [&](const struct statx& sx, WalkEntry& e) {
        e.kind = kindOf(sx);
        e.id = FileIdentity{devOf(sx), sx.stx_ino, sx.stx_uid, std::uint32_t(sx.stx_mode & S_IFMT)};
        e.size = std::int64_t(sx.stx_size);
        e.mtime = double(sx.stx_mtime.tv_sec) + sx.stx_mtime.tv_nsec / 1e9;
        e.ctime = double(sx.stx_ctime.tv_sec) + sx.stx_ctime.tv_nsec / 1e9;
        // stx_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are
        // 4096 bytes.
        e.allocated = std::int64_t(sx.stx_blocks) * 512;
        // Folders are left out because subfolders can raise their link count. A file of 8 blocks
        // with two names adds 4096 at the first and 0 at the second, yet counts twice in
        // totals.files.
        if (e.kind != WalkKind::folder && sx.stx_nlink > 1 &&
            !seenLinks.insert(DevIno{e.id.dev, e.id.ino}).second)
            e.allocated = 0;
        totals.allocated += e.allocated;
        if (e.kind == WalkKind::file) ++totals.files;
    };

    struct statx sx {};
    if (statxAt(dirFd, root.c_str(), &sx) != 0) {
        totals.error = errno;
        return totals;
    }
    const std::uint64_t rootDev = devOf(sx);
    WalkEntry e;
    e.path = path;
    e.relative = relative;
    {
        std::size_t slash = root.find_last_of('/');
        // "a/b" is named "b"; "/" and "a/" have nothing after the last slash and keep the whole
        // root as name.
        e.name = slash == std::string::npos || slash + 1 == root.size() ? std::string_view(root)
                                                                         : std::string_view(root).substr(slash + 1);
    }
    describe(sx, e);
    totals.rootId = e.id;
    // describe has already counted the root, so its own size stays in the totals even when the
    // visitor skips or stops.
    WalkStep step = visit ? visit(e) : WalkStep::descend;
    if (step == WalkStep::stop) {
        totals.stopped = true;
        return totals;
    }
    if (e.kind != WalkKind::folder || step == WalkStep::skip) return totals;

    std::vector<Frame> stack;
    int openCount = 0;
    // Takes over `fd` and closes it on failure. path and relative must already end in this
    // folder's name, as their lengths are recorded here.
    auto pushFolder = [&](int fd, const DevIno& id, int depth) -> bool {
        Frame f;
        f.fd = fd;
        f.id = id;
        f.depth = depth;
        f.pathLen = path.size();
        f.relLen = relative.size();
        if (!sameFolder(fd, id) || !readNames(fd, f.names)) {
            ++totals.unreadableFolders;
            ::close(fd);
            return false;
        }
        stack.push_back(std::move(f));
        ++openCount;
        // Too many open: close the shallowest one still open; it is reopened on the way back.
        if (openCount > kMaxOpenFolders) {
            // With depths 0 to 48 open the count is 49; depth 0 is closed and it returns to 48.
            // The newest frame is exempt because the loop reads from it next.
            for (auto& older : stack) {
                if (older.fd >= 0 && &older != &stack.back()) {
                    ::close(older.fd);
                    older.fd = -1;
                    --openCount;
                    break;
                }
            }
        }
        return true;
    };

    {
        int fd = openFolderAt(dirFd, root.c_str());
        if (fd < 0) {
            ++totals.unreadableFolders;
            return totals;
        }
        // On failure the stack stays empty and the loop below does not run.
        pushFolder(fd, DevIno{e.id.dev, e.id.ino}, 0);
    }

    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.names.size()) {
            // Done with this folder: back to its parent, reopened through ".." when it was closed.
            int childFd = top.fd;
            // Ends the life of the frame `top` refers to; its descriptor was copied first and is
            // closed only after ".." has been opened through it.
            stack.pop_back();
            if (!stack.empty()) {
                Frame& parent = stack.back();
                if (parent.fd < 0) {
                    int fd = childFd >= 0 ? openFolderAt(childFd, "..") : -1;
                    // If the child was moved during the walk, its ".." is another folder and the
                    // parent's remaining names would be looked up in the wrong place.
                    if (fd >= 0 && sameFolder(fd, parent.id)) {
                        parent.fd = fd;
                        ++openCount;
                    } else {
                        if (fd >= 0) ::close(fd);
                        // The next pass pops this parent with no descriptor to climb from, so
                        // closed ancestors above it are given up in turn, each counted as
                        // unreadable.
                        parent.next = parent.names.size(); // moved away meanwhile: give it up
                        ++totals.unreadableFolders;
                    }
                }
                path.resize(parent.pathLen);
                relative.resize(parent.relLen);
            }
            if (childFd >= 0) {
                ::close(childFd);
                --openCount;
            }
            continue;
        }
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            totals.stopped = true;
            break;
        }
        const char* name = top.names.c_str() + top.next;
        const std::size_t nameLen = std::strlen(name);
        // Moved on before any `continue`, so no name is taken twice.
        top.next += nameLen + 1;
        if (top.fd < 0) continue; // cannot happen: the top frame is always open

        if (statxAt(top.fd, name, &sx) != 0) continue; // vanished meanwhile
        if (devOf(sx) != rootDev) continue;            // another file system: not ours to count
        // Below root "r", entry "c" of folder "b" gives path "r/b/c" and relative "b/c".
        path.resize(top.pathLen);
        relative.resize(top.relLen);
        path.push_back('/');
        path.append(name, nameLen);
        if (!relative.empty()) relative.push_back('/');
        relative.append(name, nameLen);

        WalkEntry ce;
        ce.path = path;
        ce.relative = relative;
        ce.name = std::string_view(path).substr(path.size() - nameLen);
        ce.depth = top.depth + 1;
        describe(sx, ce);
        WalkStep s = visit ? visit(ce) : WalkStep::descend;
        if (s == WalkStep::stop) {
            totals.stopped = true;
            break;
        }
        if (ce.kind != WalkKind::folder || s == WalkStep::skip) continue;
        const int depth = top.depth + 1;
        int fd = openFolderAt(top.fd, name);
        if (fd < 0) {
            // ENOENT means the folder was removed after the look, which does not count as
            // unreadable.
            if (errno != ENOENT) ++totals.unreadableFolders;
            continue;
        }
        pushFolder(fd, DevIno{ce.id.dev, ce.id.ino}, depth); // `top` may dangle from here on
    }
    // Frames remain here only after an early stop.
    for (auto& f : stack)
        if (f.fd >= 0) ::close(f.fd);
    return totals;
}

WalkTotals FileWalk::measure(int dirFd, const std::string& root, const std::atomic<bool>* stop) {
    // An empty Visitor tests false in walk, which then descends into every folder.
    return walk(dirFd, root, Visitor(), stop);
}

} // namespace tocka
