/*
 * Walks the user's home for things worth clearing and hands chosen ones to the Trash. A scan first
 * refuses an unsuitable home, then opens each cleanup place relative to one home descriptor, lists
 * its direct children and queues one task per folder to measure; Downloads and the Trash follow.
 * The large file search is a separate walk over the whole home. Both pass their finds through
 * CleanupRules::deduplicate and record each item's FileIdentity, which moveToTrash later gives to
 * the mover so it can be checked again. The stop flag is read between and during steps, and a
 * stopped run still returns what it has.
 */
#include "core/cleanup/storage_scan.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/foundation/app_config.h"
#include "core/foundation/plural.h"
#include "core/foundation/trash.h"
#include "core/foundation/xdg_dirs.h"
#include "core/health/health_format.h"

namespace tocka {
namespace storage_scan_detail {

// Closes its descriptor once, on destruction. Copying is disabled because two owners would close
// the same number twice, perhaps after it had been reused for another file.
struct OwnedFd {
    int fd = -1;
    explicit OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
};

// A lone "/" stays, so the root never turns into the empty text.
std::string withoutTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// "~/.cache" for a path inside home, the path itself otherwise.
std::string shortPath(const std::string& home, const std::string& path) {
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

// Opens a place: a real folder of this user strictly inside home, reached without any link.
// A missing place gives -1 quietly; any other refusal adds a line to `notes`.
int openPlace(int homeFd, const std::string& home, const std::string& folder, std::vector<std::string>& notes) {
    // `home` must come without a trailing slash, because the character at home.size() has to be
    // the separator. With home "/home/ann", "/home/anna/x" has "a" there and is refused. Parts
    // named ".." are refused too, as they could lead back out of a path that starts correctly.
    const std::string f = withoutTrailingSlashes(folder);
    if (f.size() <= home.size() + 1 || f.compare(0, home.size(), home) != 0 || f[home.size()] != '/' ||
        f.find("/../") != std::string::npos || f.ends_with("/..")) {
        notes.push_back("Skipped “" + f + "”: it is not a folder inside your home folder.");
        return -1;
    }
    const std::string rel = f.substr(home.size() + 1);
    int fd = FileWalk::openFolderBeneath(homeFd, rel);
    if (fd < 0) {
        // errno still belongs to openFolderBeneath here; a call placed in between could overwrite
        // it and pick the wrong note.
        if (errno == ENOENT) return -1;
        if (errno == ELOOP || errno == EXDEV)
            notes.push_back("Skipped “" + shortPath(home, f) + "”: it is reached through a link.");
        else if (errno == ENOTDIR)
            notes.push_back("Skipped “" + shortPath(home, f) + "”: it is not a folder.");
        else
            notes.push_back("Skipped “" + shortPath(home, f) + "”: it could not be opened.");
        return -1;
    }
    struct stat st {};
    // The owner is read from the open descriptor rather than from the path, so the answer is about
    // the very folder that gets listed. On success the caller takes over the descriptor and must
    // close it.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
        notes.push_back("Skipped “" + shortPath(home, f) + "”: it belongs to someone else.");
        ::close(fd);
        return -1;
    }
    return fd;
}

// One listed entry. For a folder, `allocated` covers the entry itself, not its contents, which is
// why scan measures folders separately.
struct Child {
    std::string name;
    FileIdentity id;
    WalkKind kind;
    std::int64_t allocated;
    double ctime;
};

// The entries directly in the open folder `fd`, on its file system, skipping hidden names.
std::vector<Child> listChildren(int fd) {
    std::vector<Child> out;
    FileWalk::walk(fd, ".", [&](const WalkEntry& e) {
        // Depth 0 is the folder itself and has to be entered; skipping everything below keeps the
        // listing to one level.
        if (e.depth == 0) return WalkStep::descend;
        if (!e.name.empty() && e.name[0] != '.')
            out.push_back(Child{std::string(e.name), e.id, e.kind, e.allocated, e.ctime});
        return WalkStep::skip;
    });
    return out;
}

bool isOwnFolder(const Child& c) { return c.kind == WalkKind::folder && c.id.uid == ::getuid(); }

} // namespace storage_scan_detail

using namespace storage_scan_detail;

CleanupPlaces CleanupPlaces::current() {
    CleanupPlaces p;
    p.home = withoutTrailingSlashes(XdgDirs::home().string());
    p.cacheHome = XdgDirs::cacheHome().string();
    p.downloadDir = XdgDirs::downloadDir().string();
    p.trash = Trash::homeTrash().string();
    return p;
}

// Names at most three failures and marks further ones with an ellipsis. If nothing moved and
// nothing failed the text is empty.
std::string TrashOutcome::message() const {
    std::string movedPart;
    if (!moved.empty())
        movedPart = "Moved " + countText(std::int64_t(moved.size()), "item", "items") + " (" +
                    HealthFormat::bytes(freed) +
                    ") to the Trash. Empty the Trash in your file manager to free the space.";
    std::string failedPart;
    if (!failedNames.empty()) {
        failedPart = "Couldn't move: ";
        for (std::size_t i = 0; i < failedNames.size() && i < 3; ++i) failedPart += (i ? ", " : "") + failedNames[i];
        if (failedNames.size() > 3) failedPart += "…";
        failedPart += ".";
    }
    if (!movedPart.empty() && !failedPart.empty()) return movedPart + " " + failedPart;
    return movedPart + failedPart;
}

namespace StorageScan {

std::string homeProblem(const std::string& home) {
    const std::string h = withoutTrailingSlashes(home);
    if (h.empty() || h == "/")
        return "Your home folder is “/”, so tocka leaves it alone. Nothing was scanned or moved.";
    struct stat st {};
    // lstat doesn't follow links, so a home that is itself a link is refused. The empty case was
    // handled above, which makes h[0] valid.
    if (h[0] != '/' || ::lstat(h.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return "Your home folder “" + h + "” is not a folder of your own, so tocka leaves it alone. "
               "Nothing was scanned or moved.";
    return {};
}

// The Trash's own folders take up space even when it is empty, so theirs is subtracted. If three
// such folders take 4,096 bytes each and one trashed file 8,192, the walk totals 20,480 and the
// result is 8,192. A trashed folder lies at depth 2 and still counts.
std::optional<std::int64_t> trashSize(const std::string& trash) {
    std::int64_t folders = 0;
    const WalkTotals t = FileWalk::walk(AT_FDCWD, trash, [&](const WalkEntry& e) {
        if (e.depth <= 1 && e.kind == WalkKind::folder) folders += e.allocated; // Trash, files, info
        return WalkStep::descend;
    });
    if (t.error == ENOENT) return 0;
    // One unreadable folder makes the total too small, so no size is given rather than a wrong
    // one.
    if (t.error != 0 || t.unreadableFolders > 0) return std::nullopt;
    return t.allocated - folders;
}

CleanupScanResult scan(const CleanupPlaces& places, const std::function<std::string(const std::string&)>& cacheName,
                       Date now, const std::atomic<bool>& stop,
                       const std::function<void(double, const std::string&)>& progress) {
    CleanupScanResult r;
    const std::string home = withoutTrailingSlashes(places.home);
    if (std::string problem = homeProblem(home); !problem.empty()) {
        r.notes.push_back(problem);
        r.stopped = stop.load();
        return r;
    }
    OwnedFd homeFd(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (homeFd.fd < 0) {
        r.notes.push_back("Your home folder could not be opened. Nothing was scanned.");
        return r;
    }
    // The app's own cache folder goes by this name or by "tocka"; both are left out below so that
    // it never offers its own cache.
    const std::string own = AppConfig::bundleID().empty() ? "com.tocka.app" : AppConfig::bundleID();

    // The steps: one per folder measured, then Downloads and the Trash.
    struct Task {
        CleanupCategory category;
        std::string placePath; // the folder the item lies in
        // Shared by the tasks of one place, so the folder stays open until the last of them is
        // gone and children are measured relative to it rather than by full path.
        std::shared_ptr<OwnedFd> placeFd;
        Child child;
        std::string shownName;
    };
    std::vector<Task> tasks;
    const std::string cacheHome = withoutTrailingSlashes(places.cacheHome);
    if (int fd = openPlace(homeFd.fd, home, cacheHome, r.notes); fd >= 0) {
        auto owned = std::make_shared<OwnedFd>(fd);
        // "thumbnails" is left out here because its subfolders are queued further down under a
        // category of their own.
        for (Child& c : listChildren(fd))
            if (isOwnFolder(c) && c.name != "thumbnails" && c.name != own && c.name != "tocka")
                tasks.push_back({CleanupCategory::userCaches, cacheHome, owned, c, {}});
    }
    struct PackageCache {
        const char* parent;
        const char* leaf;
        const char* name;
    };
    for (const PackageCache& p : {PackageCache{".npm", "_cacache", "npm"}, PackageCache{".cargo/registry", "cache", "Cargo"},
                                  PackageCache{".gradle", "caches", "Gradle"},
                                  PackageCache{"go/pkg/mod/cache", "download", "Go modules"}}) {
        // The parent is opened and the leaf looked up among its children, so the leaf passes the
        // same kind and owner test as other folders. For npm the item becomes ".npm/_cacache"
        // below home.
        const std::string parent = home + "/" + p.parent;
        std::vector<std::string> quiet; // a package manager not in use is no news
        int fd = openPlace(homeFd.fd, home, parent, quiet);
        if (fd < 0) continue;
        auto owned = std::make_shared<OwnedFd>(fd);
        for (Child& c : listChildren(fd))
            if (c.name == p.leaf && isOwnFolder(c))
                tasks.push_back({CleanupCategory::derivedData, parent, owned, c, p.name});
    }
    if (int fd = openPlace(homeFd.fd, home, cacheHome + "/thumbnails", r.notes); fd >= 0) {
        auto owned = std::make_shared<OwnedFd>(fd);
        for (Child& c : listChildren(fd))
            if (isOwnFolder(c)) tasks.push_back({CleanupCategory::deviceSupport, cacheHome + "/thumbnails", owned, c, {}});
    }

    // Two steps are added for Downloads and the Trash: 3 tasks make 5 steps of 0.2 each. After a
    // stop the remaining tasks are passed over, so the fraction can end below 1.
    const double steps = double(tasks.size() + 2);
    double done = 0;
    auto advance = [&](const std::string& status) {
        done += 1;
        if (progress) progress(done / steps, status);
    };

    std::vector<CleanupItem> found;
    for (const Task& t : tasks) {
        if (stop.load()) break;
        const WalkTotals m = FileWalk::measure(t.placeFd->fd, t.child.name, &stop);
        r.unreadableFolders += m.unreadableFolders;
        // The measured root must be the folder that was listed; if another has taken its name
        // meanwhile, it is dropped. The 1,000,000 byte minimum holds for every task, while the
        // protected names apply to app caches only.
        if (m.rootId && *m.rootId == t.child.id && m.allocated >= CleanupRules::cacheMinimumBytes &&
            (t.category != CleanupCategory::userCaches ||
             CleanupRules::isCacheCandidate(t.child.name, m.allocated, CleanupRules::cacheMinimumBytes))) {
            CleanupItem item;
            item.path = t.placePath + "/" + t.child.name;
            // A fixed name wins, then cacheName for app caches if a callback was given, then the
            // plain folder name.
            item.name = !t.shownName.empty() ? t.shownName
                        : t.category == CleanupCategory::userCaches && cacheName ? cacheName(t.child.name)
                                                                                 : t.child.name;
            item.bytes = m.allocated;
            item.category = t.category;
            item.identity = t.child.id;
            found.push_back(std::move(item));
        }
        const std::string label = t.category == CleanupCategory::userCaches
                                      ? std::string("Caches")
                                      : std::string(CleanupCategoryInfo::title(t.category));
        advance(label + ": " + (t.shownName.empty() ? t.child.name : t.shownName));
    }

    if (!stop.load()) {
        const std::string downloads = withoutTrailingSlashes(places.downloadDir);
        // If the download folder is home itself, the step is passed over quietly; openPlace would
        // refuse it with a note.
        if (downloads != home) {
            if (int fd = openPlace(homeFd.fd, home, downloads, r.notes); fd >= 0) {
                OwnedFd owned(fd);
                for (const Child& c : listChildren(fd)) {
                    if (c.kind != WalkKind::file || c.id.uid != ::getuid()) continue;
                    // Age is taken from ctime because mtime can be carried over from the original
                    // file, which would make a fresh download look old.
                    if (!CleanupRules::isOldInstaller(c.name, c.ctime, now, CleanupRules::installerAgeDays)) continue;
                    CleanupItem item;
                    item.path = downloads + "/" + c.name;
                    item.name = c.name;
                    item.bytes = c.allocated;
                    item.category = CleanupCategory::oldInstallers;
                    item.date = c.ctime;
                    item.identity = c.id;
                    found.push_back(std::move(item));
                }
            }
        }
    }
    advance("Downloads");

    std::optional<std::int64_t> trash;
    if (!stop.load()) trash = trashSize(places.trash);
    advance("Trash");

    // The flag is read once so that the fields below agree. A stop during the Trash walk withholds
    // the size and doesn't report the Trash as unreadable.
    r.stopped = stop.load();
    r.items = CleanupRules::deduplicate(found);
    r.trashBytes = r.stopped ? std::nullopt : trash;
    r.trashUnreadable = !r.stopped && !trash;
    return r;
}

LargeFilesResult findLargeFiles(const std::string& home, std::int64_t thresholdMB, const std::atomic<bool>& stop,
                                const std::function<void(std::uint64_t, std::size_t)>& status) {
    LargeFilesResult r;
    // With no usable threshold, or an unsuitable home, the result is empty and no walk starts.
    const auto limit = CleanupRules::thresholdBytes(thresholdMB);
    const std::string h = withoutTrailingSlashes(home);
    if (!limit || !homeProblem(h).empty()) {
        r.stopped = stop.load();
        return r;
    }
    std::vector<CleanupItem> found;
    const uid_t me = ::getuid();
    std::vector<std::string> components;
    const WalkTotals t = FileWalk::walk(AT_FDCWD, h, [&](const WalkEntry& e) {
        if (e.depth == 0) return WalkStep::descend;
        if (e.kind == WalkKind::folder) {
            components.clear();
            std::size_t i = 0;
            // Splits the relative path at slashes: "Work/x.app" gives "Work" and "x.app". The last
            // part sets j to the length and i one past it, which ends the loop. The vector is kept
            // outside the callback to reuse its memory.
            while (i <= e.relative.size()) {
                std::size_t j = e.relative.find('/', i);
                if (j == std::string_view::npos) j = e.relative.size();
                components.emplace_back(e.relative.substr(i, j - i));
                i = j + 1;
            }
            // Skipping prunes the whole subtree, which shouldSkipDirectory relies on for packages.
            // The test is made for folders only, so a hidden file in a visible folder is still
            // considered.
            return CleanupRules::shouldSkipDirectory(components) ? WalkStep::skip : WalkStep::descend;
        }
        if (e.kind != WalkKind::file) return WalkStep::skip;
        // Counts regular files of any owner and size, so progress is reported even while nothing
        // qualifies.
        ++r.lookedAt;
        if (e.id.uid == me && e.allocated >= *limit) {
            CleanupItem item;
            item.path = std::string(e.path);
            item.name = std::string(e.name);
            item.bytes = e.allocated;
            item.category = CleanupCategory::largeFiles;
            item.date = e.mtime;
            item.identity = e.id;
            found.push_back(std::move(item));
        }
        if (r.lookedAt % kLargeStatusEvery == 0 && status) status(r.lookedAt, found.size());
        return WalkStep::descend;
    }, &stop);
    r.unreadableFolders = t.unreadableFolders;
    r.items = CleanupRules::deduplicate(found);
    // Cut only after deduplicate has sorted by size, so the 300 kept are the largest.
    if (r.items.size() > kLargeFilesLimit) r.items.resize(kLargeFilesLimit);
    r.stopped = stop.load();
    return r;
}

TrashOutcome moveToTrash(const std::string& home, const std::vector<CleanupItem>& items, const Clock& clock) {
    TrashOutcome out;
    const std::string h = withoutTrailingSlashes(home);
    // Checked once for the whole batch. With an unsuitable home nothing is moved and every item is
    // listed as failed.
    const bool homeOk = homeProblem(h).empty();
    Trash::ScannedMover mover(h, clock);
    for (const CleanupItem& item : items) {
        if (homeOk && mover.move(item.path, item.identity).ok()) {
            // insert tells whether the path is new, so a path given twice adds its bytes at most
            // once. A failed item doesn't stop those after it.
            if (out.moved.insert(item.path).second) out.freed += item.bytes;
        } else {
            out.failedNames.push_back(item.name);
        }
    }
    return out;
}

} // namespace StorageScan
} // namespace tocka
