/*
 * Moves real files through Trash::moveToTrash and checks where they land, what the .trashinfo file
 * says and what is left behind when a move fails. The fixture points XDG_DATA_HOME at a temporary
 * folder, so the home trash is data/Trash, and fixes the clock and time zone so that deletion
 * dates are known. One test needs a second file system and works in /dev/shm, where it removes the
 * trash folder it caused.
 */
#include "core/foundation/trash.h"

#include <ctime>
#include <filesystem>
#include <iterator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::readFile;
using testing::writeFile;

// Member order matters. dataHome is built from data's path, so data comes first. Destruction runs
// backwards: the environment is restored, the folders are removed, and tzReset goes last.
class TrashTest : public ::testing::Test {
protected:
    // Runs after the members are built, so tzset picks up the UTC that tz has just set.
    void SetUp() override { ::tzset(); }
    // Re-reads TZ once the environment is restored.
    struct TzReset {
        // As tzReset is declared before tz, it is destroyed after it. Declared later, it would
        // read UTC again and leave that in force for the tests that follow.
        ~TzReset() { ::tzset(); }
    } tzReset;

    TempDir data;
    TempDir work;
    ScopedEnv dataHome{"XDG_DATA_HOME", data.path().string()};
    ScopedEnv tz{"TZ", "UTC"};
    // 2023-11-14 22:13:20 UTC
    ManualClock clock{1000.0, 1'700'000'000.0};
};

TEST_F(TrashTest, MovesIntoHomeTrashWithInfoFile) {
    std::filesystem::create_directories(work / "my docs");
    // The space, the umlauts and the percent sign must survive in the file name yet be encoded in
    // the info file.
    const auto source = work / "my docs" / "Grüße 100%.txt";
    writeFile(source, "content");

    Trash::Result r = Trash::moveToTrash(source, clock);
    ASSERT_TRUE(r.ok()) << r.error;
    const auto trash = data / "Trash";
    EXPECT_EQ(*r.trashedTo, trash / "files" / "Grüße 100%.txt");
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_EQ(readFile(*r.trashedTo), "content");
    // Path is encoded byte by byte: ü is C3 BC in UTF-8 and becomes %C3%BC, the space %20 and the
    // percent sign %25, while slashes stay.
    EXPECT_EQ(readFile(trash / "info" / "Grüße 100%.txt.trashinfo"),
              "[Trash Info]\nPath=" + work.path().string() +
                  "/my%20docs/Gr%C3%BC%C3%9Fe%20100%25.txt\nDeletionDate=2023-11-14T22:13:20\n");
    // The info text was written aside and renamed into place: nothing else is left in info/.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(trash / "info"), {}), 1);
    EXPECT_EQ(testing::modeOf(trash), 0700u);
}

TEST_F(TrashTest, NameAtTheLengthLimitStillMoves) {
    // 245 bytes + ".trashinfo" is the longest name a file system takes (255).
    const auto source = work / (std::string(241, 'n') + ".txt");
    writeFile(source, "long");
    Trash::Result r = Trash::moveToTrash(source, clock);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(readFile(*r.trashedTo), "long");
    EXPECT_NE(readFile(data / "Trash/info" / (source.filename().string() + ".trashinfo")).find("Path="),
              std::string::npos);
}

TEST_F(TrashTest, NameCollisionsGetUniqueNames) {
    for (const char* folder : {"a", "b", "c"}) {
        std::filesystem::create_directories(work / folder);
        // Each file holds its folder's name, so the content tells later which of the three photos
        // was moved.
        writeFile(work / folder / "photo.png", folder);
    }
    std::filesystem::create_directories(work / "d" / "notes");
    writeFile(work / "d" / "notes" / "inner", "x");

    EXPECT_EQ(Trash::moveToTrash(work / "a" / "photo.png", clock).trashedTo, data / "Trash/files/photo.png");
    // A stray file without an info file also holds its name.
    writeFile(data / "Trash/files/photo.2.png", "stray");
    // photo.png is taken by the first move and photo.2.png by the stray, so the second photo
    // becomes photo.3.png.
    auto second = Trash::moveToTrash(work / "b" / "photo.png", clock);
    EXPECT_EQ(second.trashedTo, data / "Trash/files/photo.3.png");
    EXPECT_EQ(readFile(data / "Trash/files/photo.3.png"), "b");
    EXPECT_TRUE(std::filesystem::exists(data / "Trash/info/photo.3.png.trashinfo"));
    // A name that was tried and given up must not keep an info file, which would describe the
    // stray as a trashed item.
    EXPECT_FALSE(std::filesystem::exists(data / "Trash/info/photo.2.png.trashinfo"));
    EXPECT_EQ(readFile(data / "Trash/files/photo.2.png"), "stray");
    // With .2 and .3 both held, the search goes on to .4.
    EXPECT_EQ(Trash::moveToTrash(work / "c" / "photo.png", clock).trashedTo, data / "Trash/files/photo.4.png");

    // Folders move whole.
    auto folder = Trash::moveToTrash(work / "d" / "notes", clock);
    ASSERT_TRUE(folder.ok()) << folder.error;
    EXPECT_EQ(readFile(*folder.trashedTo / "inner"), "x");
}

TEST_F(TrashTest, MissingFileFailsAndLeavesNoInfo) {
    Trash::Result r = Trash::moveToTrash(work / "nothing.txt", clock);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("\"nothing.txt\" could not be moved to the Trash"), std::string::npos) << r.error;
    // Either outcome is fine: info/ was never made, or it was made and holds nothing. A leftover
    // entry would name a file that is not in the trash.
    EXPECT_TRUE(!std::filesystem::exists(data / "Trash/info") || std::filesystem::is_empty(data / "Trash/info"));
}

// A file on another file system goes to that file system's .Trash-$uid, or stays where it is.
TEST_F(TrashTest, OtherFileSystemUsesItsOwnTrashOrFails) {
    const std::filesystem::path shm = "/dev/shm";
    struct stat a {}, b {};
    // With equal device numbers both folders share a file system and the home trash could take the
    // file, so there would be nothing to test.
    if (::stat(shm.c_str(), &a) != 0 || ::stat(data.path().c_str(), &b) != 0 || a.st_dev == b.st_dev ||
        ::access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "needs a writable /dev/shm on another file system";
    const auto topTrash = shm / (".Trash-" + std::to_string(::getuid()));
    // symlink_status also sees a dangling link. An existing trash belongs to the user and must be
    // left alone, because the test deletes this folder later.
    if (std::filesystem::exists(std::filesystem::symlink_status(topTrash)))
        GTEST_SKIP() << topTrash << " exists already";

    TempDir other(shm);
    writeFile(other / "clip.mov", "movie");
    Trash::Result r = Trash::moveToTrash(other / "clip.mov", clock);
    // Everything needed is read before the folder is removed, and the folder is removed before the
    // first ASSERT, which would leave the test at once and let the trash stay in /dev/shm.
    std::string info = readFile(topTrash / "info" / "clip.mov.trashinfo");
    unsigned mode = testing::modeOf(topTrash);
    std::filesystem::remove_all(topTrash);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(*r.trashedTo, topTrash / "files" / "clip.mov");
    // In this trash Path is relative to the top of the file system, so it starts with the
    // temporary folder's name and not with /dev/shm.
    EXPECT_EQ(info, "[Trash Info]\nPath=" + other.path().filename().string() +
                        "/clip.mov\nDeletionDate=2023-11-14T22:13:20\n");
    EXPECT_EQ(mode, 0700u);

    // A planted file where the trash folder belongs: no trash can take the file, so it stays.
    writeFile(other / "keep.mov", "movie");
    writeFile(topTrash, "planted");
    Trash::Result refused = Trash::moveToTrash(other / "keep.mov", clock);
    // Removed ahead of the checks so that the planted file does not outlive the test.
    std::filesystem::remove(topTrash);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("no trash on its disk can take it"), std::string::npos) << refused.error;
    EXPECT_EQ(readFile(other / "keep.mov"), "movie");
    // The file must not be copied across into the home trash as a way out.
    EXPECT_FALSE(std::filesystem::exists(data / "Trash/files/keep.mov"));
}

} // namespace
} // namespace tocka
