#pragma once
// The one tree walker of tocka: lists folders with getdents64 and looks at entries with statx,
// always relative to an open folder descriptor. Iterative (no recursion, any depth), never
// follows a link, never leaves the file system it starts on (like `du -x`), never opens
// anything but folders (FIFOs and devices are only looked at). Sizes are allocated sizes
// (st_blocks × 512); a file with several hard links counts once per walk, as in `du`.
// Paths are bytes: they are built, compared and handed out exactly as the kernel gives them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tocka {

// What a scan saw of an item; a later move checks the item is still the same one.
struct FileIdentity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint32_t uid = 0;
    std::uint32_t type = 0; // the S_IFMT bits: a folder replaced by a link on a reused inode differs
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class WalkKind { file, folder, link, other };

struct WalkEntry {
    std::string_view path;     // the root as given, then "/" and the relative path
    std::string_view relative; // below the root; empty for the root itself
    std::string_view name;     // last component
    int depth = 0;             // 0 for the root
    WalkKind kind = WalkKind::other;
    FileIdentity id;
    std::int64_t allocated = 0; // st_blocks × 512; 0 for a hard link already counted in this walk
    std::int64_t size = 0;      // logical length
    double mtime = 0;           // content modification, seconds since the epoch
    double ctime = 0;           // status change (when the entry was added or renamed)
};

enum class WalkStep { descend, skip, stop };

struct WalkTotals {
    std::int64_t allocated = 0;          // every entry seen once, the root included (= du -sxB1)
    std::uint64_t files = 0;             // regular files seen
    std::uint64_t unreadableFolders = 0; // folders that could not be listed (skipped)
    bool stopped = false;                // the stop flag or the visitor ended the walk early
    int error = 0;                       // errno when the root itself could not be looked at
    std::optional<FileIdentity> rootId;  // the root as seen when the walk began
};

class FileWalk {
public:
    // Called for every entry, the root first. The answer matters for folders (descend or skip)
    // and for stopping; entries below a skipped folder are neither seen nor counted.
    using Visitor = std::function<WalkStep(const WalkEntry&)>;

    // Walks `root`, a path relative to the open folder `dirFd` (or absolute with AT_FDCWD).
    // The root's last component is not followed when it is a link. `stop` is polled per entry.
    static WalkTotals walk(int dirFd, const std::string& root, const Visitor& visit,
                           const std::atomic<bool>* stop = nullptr);

    // Allocated size of `root` and everything below it on its file system (du -sxB1).
    static WalkTotals measure(int dirFd, const std::string& root, const std::atomic<bool>* stop = nullptr);

    // Opens the folder `relative` below the open folder `dirFd` without following any link on
    // the way and without leaving `dirFd` (openat2 RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH).
    // An empty `relative` reopens `dirFd` itself. Returns -1 with errno set on failure.
    static int openFolderBeneath(int dirFd, const std::string& relative);

    // Opens an absolute folder path, following no link at all (openat2 from "/"). -1 on failure.
    static int openFolderNoLinks(const std::string& absolute);

    // The identity of `name` in `dirFd`, not following a last-component link.
    static std::optional<FileIdentity> identify(int dirFd, const std::string& name);
};

} // namespace tocka
