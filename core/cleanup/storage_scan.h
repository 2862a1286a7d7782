#pragma once
// The file-system half of the storage cleanup: finds the cleanable places in the home folder,
// measures them with the one walker, searches large files and moves found items to the Trash
// with the strict move. Blocking calls, run on worker threads; a stop flag ends them early.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/cleanup/cleanup_rules.h"
#include "core/foundation/clock.h"

namespace tocka {

// Where the cleanup scan looks, read afresh for each scan.
struct CleanupPlaces {
    std::string home;
    std::string cacheHome;   // each folder but thumbnails and tocka's own: userCaches
    std::string downloadDir; // its regular files: oldInstallers
    std::string trash;       // the home Trash
    // The current places of this user (XdgDirs, the environment).
    static CleanupPlaces current();
};

struct CleanupScanResult {
    std::vector<CleanupItem> items; // de-duplicated, largest first
    std::optional<std::int64_t> trashBytes;
    bool trashUnreadable = false;
    bool stopped = false;
    std::uint64_t unreadableFolders = 0;
    std::vector<std::string> notes; // one line per place skipped, saying why
};

struct LargeFilesResult {
    std::vector<CleanupItem> items; // at most 300, largest first
    std::uint64_t lookedAt = 0;
    std::uint64_t unreadableFolders = 0;
    bool stopped = false;
};

struct TrashOutcome {
    std::set<std::string> moved;
    std::int64_t freed = 0;
    std::vector<std::string> failedNames;
    std::string message() const;
};

namespace StorageScan {
inline constexpr std::size_t kLargeFilesLimit = 300;
inline constexpr std::uint64_t kLargeStatusEvery = 2000;

// Empty when `home` is a real folder of this user other than "/"; else the line that says why
// nothing is scanned or moved.
std::string homeProblem(const std::string& home);

// The cleanup scan. `cacheName(folderName)` gives the shown name of an app cache folder;
// `progress(fraction, status)` is called once per step.
CleanupScanResult scan(const CleanupPlaces& places, const std::function<std::string(const std::string&)>& cacheName,
                       Date now, const std::atomic<bool>& stop,
                       const std::function<void(double, const std::string&)>& progress);

// Regular files of this user in the home folder of at least `thresholdMB` decimal megabytes;
// `status(lookedAt, found)` every 2,000 files. A threshold that overflows finds nothing.
LargeFilesResult findLargeFiles(const std::string& home, std::int64_t thresholdMB, const std::atomic<bool>& stop,
                                const std::function<void(std::uint64_t, std::size_t)>& status);

// Moves each item with the strict move, in order.
TrashOutcome moveToTrash(const std::string& home, const std::vector<CleanupItem>& items, const Clock& clock);

// The size of the Trash's contents; none when it cannot be read. A missing Trash is empty.
std::optional<std::int64_t> trashSize(const std::string& trash);
} // namespace StorageScan

} // namespace tocka
