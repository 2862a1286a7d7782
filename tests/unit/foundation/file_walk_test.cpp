/*
 * Checks walking and measuring folder trees, and moving items to the Trash only while they are
 * still what a scan found. The walk tests build trees with links, a pipe, a locked folder and very
 * long paths, and compare the sizes with those of du. The Trash tests take an item's FileIdentity
 * first, change the disk in between, and then ask for the move, which has to refuse anything
 * replaced or reached through a link. A temporary folder serves as home, so the user's own Trash
 * is not touched.
 */
#include "core/foundation/file_walk.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "core/foundation/trash.h"
#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

// Asks du for the allocated bytes, as a second opinion on the walk. -s gives one total, -x stays
// on one file system and -B1 counts in bytes. Complaints about locked folders are dropped, and so
// is the exit status, since du still prints a total then. Returns -1 when no number could be read.
std::int64_t duBytes(const fs::path& p) {
    const std::string cmd = "du -sxB1 '" + p.string() + "' 2>/dev/null";
    FILE* f = ::popen(cmd.c_str(), "r");
    if (f == nullptr) return -1;
    long long n = -1;
    if (std::fscanf(f, "%lld", &n) != 1) n = -1;
    ::pclose(f);
    return n;
}

// A chain of `depth` folders named "d" below `top`, made through descriptors (its paths are
// longer than PATH_MAX).
void makeDeepChain(const fs::path& top, int depth) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        ::mkdirat(fd, "d", 0700);
        // The next folder is opened before the current one is closed, because the name is looked
        // up relative to it. At most two descriptors are open, however deep the chain gets, and if
        // a step fails the loop ends with fd below 0.
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    if (fd >= 0) {
        ::close(::openat(fd, "leaf", O_WRONLY | O_CREAT, 0600));
        ::close(fd);
    }
}

// Removes such a chain by lifting its second level up, one level at a time.
void removeDeepChain(const fs::path& top) {
    const fs::path d = top / "d", lifted = top / "lifted";
    ::unlink((d / "leaf").c_str());
    // For d/d/d, the inner d/d moves to "lifted", the outer d is now empty and is removed, and
    // "lifted" takes its name: the chain is one shorter. Paths stay short throughout. When d has
    // no folder inside, the rename fails and the lines after the loop remove the last level.
    while (::rename((d / "d").c_str(), lifted.c_str()) == 0) {
        ::unlink((d / "leaf").c_str());
        ::rmdir(d.c_str());
        ::rename(lifted.c_str(), d.c_str());
    }
    ::unlink((d / "leaf").c_str());
    ::rmdir(d.c_str());
}

// The fixture of odd things a walk meets.
struct OddTree {
    TempDir dir;
    // Built from dir, so it must be declared after it.
    fs::path root = dir / "tree";
    // The order matters: "locked" loses its permissions last, since nothing could be put into it
    // afterwards without root rights. a/loop points at its own folder, so a walk that followed
    // links would go round in circles.
    OddTree() {
        fs::create_directories(root / "a" / "b");
        fs::create_directories(root / "locked" / "inner");
        writeFile(root / "a" / "one", std::string(300000, 'x'));
        writeFile(root / "a" / "b" / "two", std::string(70000, 'y'));
        writeFile(root / "locked" / "inner" / "hidden", std::string(50000, 'z'));
        fs::create_hard_link(root / "a" / "one", root / "one-again");
        fs::create_directory_symlink(".", root / "a" / "loop");
        fs::create_symlink("missing-target", root / "dangling");
        ::mkfifo((root / "pipe").c_str(), 0600);
        ::chmod((root / "locked").c_str(), 0);
    }
};

TEST(FileWalkTest, MeasuresLikeDuAndCountsHardLinksOnceAndSkipsUnreadableFolders) {
    OddTree t;
    const WalkTotals w = FileWalk::measure(AT_FDCWD, t.root.string());
    EXPECT_EQ(w.error, 0);
    EXPECT_FALSE(w.stopped);
    // Without root rights neither the walk nor du gets into "locked"; as root both do, so the
    // totals agree either way.
    EXPECT_EQ(w.allocated, duBytes(t.root));
    EXPECT_GE(w.allocated, 300000 + 70000);
    // Even with the 50,000 hidden bytes that root can see, one copy of the big file stays well
    // below 600,000.
    EXPECT_LT(w.allocated, 2 * 300000); // the hard link counted once
    // Permissions do not stop root, so the count holds only for other users.
    if (::geteuid() != 0) EXPECT_EQ(w.unreadableFolders, 1u);
    ::chmod((t.root / "locked").c_str(), 0700);

    // The visitor sees links as links and the FIFO as "other"; nothing below the loop.
    std::map<std::string, WalkKind> seen;
    // The folder was unlocked just before, so this second walk also reaches locked/inner/hidden.
    FileWalk::walk(AT_FDCWD, t.root.string(), [&](const WalkEntry& e) {
        seen[std::string(e.relative)] = e.kind;
        // For the root itself relative is empty, and no slash may be added.
        EXPECT_EQ(e.path, t.root.string() + (e.relative.empty() ? "" : "/" + std::string(e.relative)));
        return WalkStep::descend;
    });
    EXPECT_EQ(seen["a/loop"], WalkKind::link);
    EXPECT_EQ(seen["dangling"], WalkKind::link);
    EXPECT_EQ(seen["pipe"], WalkKind::other);
    EXPECT_EQ(seen["a/b/two"], WalkKind::file);
    EXPECT_EQ(seen["locked/inner/hidden"], WalkKind::file);
    // count() is used because [] would add the key and spoil the size checked next.
    EXPECT_EQ(seen.count("a/loop/one"), 0u);
    // The root, six entries under a (b, one, b/two, loop and the folder itself among them) are
    // listed together with locked and its two levels, one-again, dangling and pipe. A hard link is
    // visited under both names, though its size counts once.
    EXPECT_EQ(seen.size(), 12u); // everything once, the root included
}

TEST(FileWalkTest, SkipStopAndNamesAsBytes) {
    TempDir dir;
    // A byte that is not valid UTF-8 and a newline: names must come through untouched.
    const std::string odd = "bad\xff\nname";
    fs::create_directories(dir / "keep" / "skipme");
    writeFile(dir / "keep" / "skipme" / "x", "1");
    writeFile(dir / "keep" / odd, "2");
    std::set<std::string> names;
    FileWalk::walk(AT_FDCWD, (dir / "keep").string(), [&](const WalkEntry& e) {
        names.insert(std::string(e.name));
        // skip still reports the folder itself but not its content, so "x" is missing from the
        // expected names.
        return e.name == "skipme" ? WalkStep::skip : WalkStep::descend;
    });
    EXPECT_EQ(names, (std::set<std::string>{"keep", "skipme", odd}));

    // Already set before the walk begins, so the outcome does not depend on timing.
    std::atomic<bool> stop{true};
    const WalkTotals stopped = FileWalk::measure(AT_FDCWD, (dir / "keep").string(), &stop);
    EXPECT_TRUE(stopped.stopped);

    const WalkTotals missing = FileWalk::measure(AT_FDCWD, (dir / "nothing").string());
    // A missing root is reported as an errno value and leaves rootId empty.
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.rootId);
}

TEST(FileWalkTest, WalksTreesDeeperThanPathMaxAndTheFolderLimit) {
    TempDir dir;
    // Each level adds "/d", so the paths grow to more than 8000 bytes, while PATH_MAX on Linux is
    // 4096.
    makeDeepChain(dir.path(), 4000);
    int deepest = 0;
    std::uint64_t folders = 0;
    const WalkTotals w = FileWalk::walk(AT_FDCWD, dir.path().string(), [&](const WalkEntry& e) {
        deepest = std::max(deepest, e.depth);
        if (e.kind == WalkKind::folder) ++folders;
        return WalkStep::descend;
    });
    // The root has depth 0, the folders 1 to 4000, and the leaf comes one below. The folder count
    // is also 4001, but there because it includes the root.
    EXPECT_EQ(deepest, 4001); // the leaf file below 4000 folders
    EXPECT_EQ(folders, 4001u);
    EXPECT_EQ(w.unreadableFolders, 0u);
    EXPECT_EQ(w.allocated, duBytes(dir.path()));
    // The chain is taken down here, level by level, because its full paths are too long for
    // ordinary calls.
    removeDeepChain(dir.path());
}

TEST(FileWalkTest, OpenFolderBeneathRefusesLinksAndEscapes) {
    TempDir dir;
    fs::create_directories(dir / "real" / "sub");
    fs::create_directory_symlink(dir / "real", dir / "link");
    int base = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(base, 0);
    int ok = FileWalk::openFolderBeneath(base, "real/sub");
    EXPECT_GE(ok, 0);
    if (ok >= 0) ::close(ok);
    // The link leads to a folder that exists inside base, and still it is refused: a link is not
    // allowed even in the middle of the path.
    EXPECT_LT(FileWalk::openFolderBeneath(base, "link/sub"), 0);
    EXPECT_LT(FileWalk::openFolderBeneath(base, "../"), 0);
    ::close(base);
    // Here the link is the last part of the path, which is refused as well.
    EXPECT_LT(FileWalk::openFolderNoLinks((dir / "link").string()), 0);
}

class StrictTrashTest : public ::testing::Test {
protected:
    TempDir home;
    // Sends the Trash into the temporary home. It uses home, so it must be declared after it.
    ScopedEnv dataHome{"XDG_DATA_HOME", (home / ".local/share").string()};
    ManualClock clock{0.0, 1'700'000'000.0};

    // The item must exist, since the result is dereferenced unchecked.
    FileIdentity idOf(const fs::path& p) { return *FileWalk::identify(AT_FDCWD, p.string()); }
};

TEST_F(StrictTrashTest, MovesTheScannedItemWithItsInfoFile) {
    fs::create_directories(home / ".cache" / "app");
    writeFile(home / ".cache" / "app" / "blob", "data");
    // Taken before the move, as a scan would do; the move compares it with what is at the path by
    // then.
    const FileIdentity id = idOf(home / ".cache" / "app");
    const std::string path = (home / ".cache" / "app").string();
    Trash::Result r = Trash::moveScannedToTrash(home.path().string(), path, id, clock);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(fs::exists(home / ".cache" / "app"));
    EXPECT_EQ(testing::readFile(home / ".local/share/Trash/files/app/blob"), "data");
    // The info file records the full original path. The newline in the search text makes sure that
    // nothing follows it.
    EXPECT_NE(testing::readFile(home / ".local/share/Trash/info/app.trashinfo").find("Path=" + path + "\n"),
              std::string::npos);
}

TEST_F(StrictTrashTest, RefusesItemsReplacedOrReachedThroughALinkAfterTheScan) {
    fs::create_directories(home / "Documents");
    writeFile(home / "Documents" / "precious", "keep");
    fs::create_directories(home / ".cache" / "app");
    fs::create_directories(home / "place" / "item");

    // The identity is taken when a case is built, while change runs later in the loop. That order
    // plays out the gap between scan and move.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string path;
        FileIdentity id;
    };
    std::vector<Case> cases;
    cases.push_back({"item replaced by a link", [&] {
                         fs::remove(home / ".cache" / "app");
                         fs::create_directory_symlink(home / "Documents", home / ".cache" / "app");
                     },
                     (home / ".cache" / "app").string(), idOf(home / ".cache" / "app")});
    // The path still leads to a folder named item, but through a link and to another folder than
    // the one scanned.
    cases.push_back({"parent replaced by a link", [&] {
                         fs::rename(home / "place", home / "place-old");
                         fs::create_directories(home / "elsewhere" / "item");
                         fs::create_directory_symlink(home / "elsewhere", home / "place");
                     },
                     (home / "place" / "item").string(), idOf(home / "place" / "item")});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        Trash::Result r = Trash::moveScannedToTrash(home.path().string(), c.path, c.id, clock);
        EXPECT_FALSE(r.ok());
        // changed tells this refusal apart from other failures.
        EXPECT_TRUE(r.changed);
    }
    EXPECT_EQ(testing::readFile(home / "Documents" / "precious"), "keep");
    EXPECT_TRUE(fs::exists(home / "elsewhere" / "item"));
    // The link that took the item's place stays too: a refusal leaves the disk as it was.
    EXPECT_TRUE(fs::is_symlink(home / ".cache" / "app"));

    // Outside the home folder, or the home folder itself: refused.
    EXPECT_FALSE(Trash::moveScannedToTrash(home.path().string(), home.path().string(), {}, clock).ok());
    EXPECT_FALSE(Trash::moveScannedToTrash(home.path().string(), "/etc/passwd", {}, clock).ok());
}

// One mover for a batch: every unchanged item moves with its info file and no temporary file is
// left in the Trash; a changed item stays; a Trash removed midway is made again for the next item.
TEST_F(StrictTrashTest, OneMoverMovesABatchAndMakesTheTrashAgainWhenItWasRemoved) {
    fs::create_directories(home / "batch");
    std::vector<std::string> names{"a", "b", "c", "d"};
    std::map<std::string, FileIdentity> ids;
    for (const std::string& n : names) {
        writeFile(home / "batch" / n, n);
        // Identities are noted before the first move, as for a batch scanned in one go.
        ids[n] = idOf(home / "batch" / n);
    }
    const fs::path trash = home / ".local/share/Trash";
    Trash::ScannedMover mover(home.path().string(), clock);
    auto move = [&](const std::string& n) { return mover.move((home / "batch" / n).string(), ids[n]); };

    ASSERT_TRUE(move("a").ok());
    fs::remove_all(trash); // emptied and removed by hand while the batch runs
    const Trash::Result b = move("b");
    ASSERT_TRUE(b.ok()) << b.error;
    EXPECT_EQ(*b.trashedTo, trash / "files" / "b");
    writeFile(home / "batch" / "c-new", "another file now"); // made while c lives: another inode
    // The rename puts another inode under the old name, so path and name still match and only the
    // identity differs.
    fs::rename(home / "batch" / "c-new", home / "batch" / "c");
    const Trash::Result c = move("c");
    EXPECT_FALSE(c.ok());
    EXPECT_TRUE(c.changed);
    ASSERT_TRUE(move("d").ok());

    std::set<std::string> files, infos;
    for (const auto& e : fs::directory_iterator(trash / "files")) files.insert(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(trash / "info")) infos.insert(e.path().filename().string());
    // "a" went away with the removed Trash and "c" was refused. Comparing whole sets also shows
    // that no temporary file and no info file for "c" was left behind.
    EXPECT_EQ(files, (std::set<std::string>{"b", "d"}));
    EXPECT_EQ(infos, (std::set<std::string>{"b.trashinfo", "d.trashinfo"}));
    EXPECT_EQ(testing::readFile(trash / "files" / "d"), "d");
    EXPECT_NE(testing::readFile(trash / "info" / "d.trashinfo").find("Path=" + (home / "batch" / "d").string() + "\n"),
              std::string::npos);
    EXPECT_EQ(testing::readFile(home / "batch" / "c"), "another file now");
}

} // namespace
} // namespace tocka
