/*
 * Exercises the storage scan, the search for large files and the move to the trash on real files
 * in a temporary home. PreparedHome builds the tree, duOf takes the expected sizes from the du
 * command, and byPath turns a result into a map so that a test can look items up by absolute path.
 * Each scan or search reads a stop flag that the test owns. The move test has to scan first,
 * because it hands the scanned items back after changing one of them on disk.
 */
#include "core/cleanup/storage_scan.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/health/health_format.h"
#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// Runs du with -s for a single total, -x to stay on one file system and -B1 for a size in bytes,
// so the value is allocated disk space and not the length of the content. The result is -1 when
// the pipe can't be opened or no number can be read.
std::int64_t duOf(const fs::path& p) {
    FILE* f = ::popen(("du -sxB1 '" + p.string() + "'").c_str(), "r");
    long long n = -1;
    if (f == nullptr || std::fscanf(f, "%lld", &n) != 1) n = -1;
    if (f) ::pclose(f);
    return n;
}

void fill(const fs::path& p, std::size_t bytes) {
    fs::create_directories(p.parent_path());
    writeFile(p, std::string(bytes, 'x'));
}

// A home with caches, thumbnails, a package cache, a download and a link into the caches.
struct PreparedHome {
    // Must stay the first member: members are initialised in declaration order, and home and
    // places both take their value from it.
    TempDir dir;
    std::string home = dir.path().string();
    CleanupPlaces places{home, home + "/.cache", home + "/Downloads", home + "/.local/share/Trash"};
    PreparedHome() {
        // The entries .hidden, com.tocka.app and elsewhere are larger than any item the scan
        // should list, so a small size can't be the reason for their absence. With tiny it is the
        // other way round: its place is ordinary and only its 10,000 bytes set it apart from mid.
        fill(dir / ".cache/big/blob", 3'000'000);
        fill(dir / ".cache/mid/blob", 2'000'000);
        fill(dir / ".cache/tiny/blob", 10'000);
        fill(dir / ".cache/.hidden/blob", 5'000'000);
        fill(dir / ".cache/com.tocka.app/blob", 5'000'000);
        fill(dir / ".cache/thumbnails/normal/a.png", 2'000'000);
        fill(dir / ".cache/thumbnails/large/a.png", 2'000'000);
        fill(dir / ".npm/_cacache/index", 2'000'000);
        fill(dir / "Downloads/tool.deb", 1'000);
        fill(dir / "Downloads/notes.txt", 1'000);
        fill(dir / "elsewhere/blob", 5'000'000);
        // The target lies outside the cache and holds 5,000,000 bytes, so a scan that followed the
        // link would list it as one more cache.
        fs::create_directory_symlink(dir / "elsewhere", dir / ".cache/linked");
    }
};

// A later item with the same path replaces the earlier one, so the size of the map is the number
// of different paths.
std::map<std::string, CleanupItem> byPath(const std::vector<CleanupItem>& items) {
    std::map<std::string, CleanupItem> m;
    for (const auto& i : items) m[i.path] = i;
    return m;
}

TEST(StorageScanTest, FindsExactlyThePreparedItemsAtDuSizes) {
    PreparedHome h;
    std::atomic<bool> stop{false};
    std::vector<std::string> statuses;
    const Date now = double(::time(nullptr));
    const CleanupScanResult r = StorageScan::scan(
        h.places, [](const std::string& n) { return n == "mid" ? std::string("Mid App (running)") : n; }, now, stop,
        [&](double, const std::string& s) { statuses.push_back(s); });
    const auto found = byPath(r.items);
    // Five is the whole expected list. Together with the lookups below, it also shows that the
    // tiny, hidden and linked caches, com.tocka.app and the fresh .deb were left out.
    ASSERT_EQ(found.size(), 5u);
    for (const char* rel : {"/.cache/big", "/.cache/mid", "/.cache/thumbnails/normal", "/.cache/thumbnails/large",
                            "/.npm/_cacache"}) {
        SCOPED_TRACE(rel);
        // Stops the test before at() would throw on a missing path.
        ASSERT_TRUE(found.count(h.home + rel));
        EXPECT_EQ(found.at(h.home + rel).bytes, duOf(h.home + rel));
    }
    EXPECT_EQ(found.at(h.home + "/.cache/mid").name, "Mid App (running)");
    EXPECT_EQ(found.at(h.home + "/.npm/_cacache").category, CleanupCategory::derivedData);
    EXPECT_EQ(found.at(h.home + "/.cache/thumbnails/large").category, CleanupCategory::deviceSupport);
    // PreparedHome creates no trash folder; a missing one counts as zero bytes and not as
    // unreadable.
    EXPECT_EQ(r.trashBytes, 0);
    EXPECT_FALSE(r.trashUnreadable);
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(r.notes.empty());
    // The index size() - 2 is unsigned and would wrap round with fewer than two entries, so this
    // check has to end the test first.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2], "Downloads");
    EXPECT_EQ(statuses.back(), "Trash");

    // Forty days on, the .deb is an old installer (its status change is when it was added).
    const auto later = StorageScan::scan(h.places, nullptr, now + 40 * 86400.0, stop, nullptr);
    const auto laterFound = byPath(later.items);
    ASSERT_TRUE(laterFound.count(h.home + "/Downloads/tool.deb"));
    EXPECT_EQ(laterFound.at(h.home + "/Downloads/tool.deb").category, CleanupCategory::oldInstallers);
    // This file has the same size and age as the .deb, so only its name can keep it out.
    EXPECT_FALSE(laterFound.count(h.home + "/Downloads/notes.txt"));
}

TEST(StorageScanTest, PlacesOutsideHomeOrThroughLinksAreSkippedWithALine) {
    PreparedHome h;
    std::atomic<bool> stop{false};
    struct Case {
        const char* what;
        std::string cacheHome;
    };
    // The link leads to the real cache with all its items, so the only ground for refusing it is
    // that the path goes through a link.
    fs::create_directory_symlink(h.dir / ".cache", h.dir / "cachelink");
    for (const Case& c : {Case{"root", "/"}, Case{"home", h.home}, Case{"relative", "../x"},
                          Case{"link", h.home + "/cachelink"}}) {
        SCOPED_TRACE(c.what);
        CleanupPlaces p = h.places;
        p.cacheHome = c.cacheHome;
        const auto r = StorageScan::scan(p, nullptr, 0, stop, nullptr);
        EXPECT_FALSE(r.notes.empty());
        // A refused cache folder doesn't have to empty the result, since the other places are
        // still valid; only the category userCaches is ruled out.
        for (const auto& i : r.items) EXPECT_NE(i.category, CleanupCategory::userCaches);
    }
    CleanupPlaces rootHome = h.places;
    // A bad home is treated more strictly than a bad cache folder: the whole scan is refused, with
    // a single note.
    rootHome.home = "/";
    const auto r = StorageScan::scan(rootHome, nullptr, 0, stop, nullptr);
    EXPECT_TRUE(r.items.empty());
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("Nothing was scanned"), std::string::npos);
}

TEST(StorageScanTest, StoppedScanPublishesNoTrashSize) {
    PreparedHome h;
    std::atomic<bool> stop{true};
    const auto r = StorageScan::scan(h.places, nullptr, 0, stop, nullptr);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.items.empty());
    EXPECT_FALSE(r.trashBytes);
    EXPECT_FALSE(r.trashUnreadable);
}

TEST(StorageScanTest, LargeFilesSkipHiddenAndApplicationsAndCountHardLinksOnce) {
    TempDir dir;
    fill(dir / "Videos/film.mkv", 3'000'000);
    fill(dir / "Videos/small.mkv", 10'000);
    fill(dir / ".hidden/film.mkv", 3'000'000);
    fill(dir / "Applications/film.mkv", 3'000'000);
    fill(dir / "Documents/Library/deep.bin", 2'000'000);
    // A hidden file directly in the home is listed, unlike the film inside the hidden folder
    // above.
    fill(dir / ".top-level-hidden-file", 2'000'000);
    fs::create_hard_link(dir / "Videos/film.mkv", dir / "Videos/film-again.mkv");
    fs::create_symlink(dir / "Videos/film.mkv", dir / "film-link.mkv");
    std::atomic<bool> stop{false};
    // With the limit 1, small.mkv and its 10,000 bytes are looked at but not listed, while the
    // files of 2,000,000 bytes are.
    const auto r = StorageScan::findLargeFiles(dir.path().string(), 1, stop, nullptr);
    std::vector<std::string> names;
    for (const auto& i : r.items) names.push_back(i.name);
    // Sorting makes the checks independent of the order in which the search meets the files; the
    // name with the leading dot comes first.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], ".top-level-hidden-file");
    EXPECT_EQ(names[1], "deep.bin");
    // Either name of the hard-linked film may be met first, so both are accepted.
    EXPECT_TRUE(names[2] == "film.mkv" || names[2] == "film-again.mkv");
    EXPECT_EQ(r.lookedAt, 5u); // film twice, small, deep, hidden file
    EXPECT_FALSE(r.stopped);

    EXPECT_TRUE(StorageScan::findLargeFiles(dir.path().string(), INT64_MAX, stop, nullptr).items.empty());
    stop = true;
    const auto stopped = StorageScan::findLargeFiles(dir.path().string(), 1, stop, nullptr);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.items.empty());
}

TEST(StorageScanTest, MovesScannedItemsAndNamesTheChangedOnes) {
    PreparedHome h;
    fill(h.dir / "Documents/keep.txt", 100);
    std::atomic<bool> stop{false};
    // moveToTrash is given no trash path, so this variable has to point into the temporary home
    // before the move.
    testing::ScopedEnv dataHome("XDG_DATA_HOME", h.home + "/.local/share");
    const auto r = StorageScan::scan(h.places, nullptr, double(::time(nullptr)), stop, nullptr);
    const auto found = byPath(r.items);
    // The "mid" cache turns into a link to Documents after the scan.
    fs::remove_all(h.dir / ".cache/mid");
    // The path still exists under its scanned name, so checking the name alone would not notice
    // the change.
    fs::create_directory_symlink(h.dir / "Documents", h.dir / ".cache/mid");
    ManualClock clock;
    const TrashOutcome out =
        StorageScan::moveToTrash(h.home, {found.at(h.home + "/.cache/big"), found.at(h.home + "/.cache/mid")}, clock);
    EXPECT_EQ(out.moved, std::set<std::string>{h.home + "/.cache/big"});
    EXPECT_EQ(out.freed, found.at(h.home + "/.cache/big").bytes);
    EXPECT_EQ(out.message(), "Moved 1 item (" + HealthFormat::bytes(out.freed) +
                                 ") to the Trash. Empty the Trash in your file manager to free the space. "
                                 "Couldn't move: mid.");
    EXPECT_TRUE(fs::exists(h.dir / "Documents/keep.txt"));
    EXPECT_TRUE(fs::exists(h.dir / ".local/share/Trash/files/big/blob"));
    EXPECT_GT(*StorageScan::trashSize(h.places.trash), 3'000'000);

    TrashOutcome five;
    // Nothing was moved, so the first sentence of the message falls away, and five names are cut
    // to three with an ellipsis.
    five.failedNames = {"a", "b", "c", "d", "e"};
    EXPECT_EQ(five.message(), "Couldn't move: a, b, c….");
}

} // namespace
} // namespace tocka
