/*
 * Checks how a movie file picks its name, keeps track of its file on disk and ends, using real
 * files in a temporary folder that is new for each test. Movies are made through a helper, filled
 * with plain bytes and ended with finish() or discard(), then the disk is read back by path to
 * compare it with what the object reports. Several tests change the folder behind the object's
 * back between these calls, so their order of steps is what is being tested.
 */
#include "platform/linux/movie_file.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tocka {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, the same as an empty file, so the tests
// compare with text that isn't empty.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The failure recorded here doesn't stop the test, so callers must assert the pointer before they
// use it.
std::unique_ptr<MovieFile> create(const std::string& path) {
    auto made = MovieFile::create(path);
    if (auto* error = std::get_if<std::string>(&made)) ADD_FAILURE() << *error;
    return made.index() == 0 ? std::move(std::get<0>(made)) : nullptr;
}

class MovieFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    fs::path at(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }
    QTemporaryDir dir_;
};

TEST_F(MovieFileTest, NumberedNamesGoBeforeTheExtension) {
    EXPECT_EQ(MovieFile::numberedPath("/m/tocka 2026-03-03 at 14.05.09.mov", 2), "/m/tocka 2026-03-03 at 14.05.09 2.mov");
    EXPECT_EQ(MovieFile::numberedPath("/m/a.b.mov", 3), "/m/a.b 3.mov");
}

TEST_F(MovieFileTest, ATakenNameGetsTheNextNumberAndTheOtherFileIsLeftAlone) {
    const fs::path wanted = at("new/folder/tocka x.mov"); // the folder is made too
    auto first = create(wanted.string());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path(), wanted.string());
    const std::string payload = "first movie";
    ASSERT_TRUE(first->write(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
    first->finish();

    // The first movie keeps the plain name after finish(), and the second still exists when the
    // third is made, so the numbers go on to 3 instead of giving 2 twice.
    auto second = create(wanted.string());
    auto third = create(wanted.string());
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->path(), at("new/folder/tocka x 2.mov").string());
    EXPECT_EQ(third->path(), at("new/folder/tocka x 3.mov").string());
    second->discard(); // its own, unchanged file goes
    EXPECT_FALSE(fs::exists(at("new/folder/tocka x 2.mov")));
    EXPECT_EQ(contents(wanted), payload);
}

TEST_F(MovieFileTest, APlantedLinkIsNeitherFollowedNorReplaced) {
    const fs::path target = at("precious.txt");
    { std::ofstream(target) << "keep me"; }
    // A link is an entry in the folder like any other, so its name counts as taken. Writing
    // through it would put the movie into precious.txt.
    fs::create_symlink(target, at("tocka y.mov"));
    auto file = create(at("tocka y.mov").string());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path(), at("tocka y 2.mov").string());
    const std::string bytes = "movie";
    ASSERT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    file->finish();
    EXPECT_EQ(contents(target), "keep me");
    EXPECT_TRUE(fs::is_symlink(at("tocka y.mov")));
}

TEST_F(MovieFileTest, DiscardLeavesAFileThatIsNoLongerItsOwn) {
    auto file = create(at("z.mov").string());
    ASSERT_TRUE(file);
    // The new file has the same path but is another file, so a discard() that went by the path
    // alone would delete it.
    fs::remove(at("z.mov"));
    { std::ofstream(at("z.mov")) << "someone else's"; }
    file->discard();
    EXPECT_EQ(contents(at("z.mov")), "someone else's");
}

TEST_F(MovieFileTest, AMovieMovedWhileWrittenIsFinishedWhereItIsWithoutACopy) {
    const fs::path folder = at("videos/tocka");
    const struct {
        const char* what;
        std::function<void()> move;     // done halfway through the writing
        fs::path finishedAt;             // where the movie is at the end
        MovieRelocation relocation;
        bool folderLeft;                 // the old folder exists at the end
    } cases[] = {
        {"folder renamed", [&] { fs::rename(folder, at("videos/renamed")); }, at("videos/renamed/tocka r.mov"),
         MovieRelocation::folderRenamed, false},
        {"folder moved elsewhere", [&] { fs::rename(at("videos"), at("moved")); }, at("moved/tocka/tocka r.mov"),
         MovieRelocation::folderRenamed, false},
        {"movie renamed", [&] { fs::rename(folder / "tocka r.mov", folder / "take one.mov"); },
         folder / "take one.mov", MovieRelocation::fileRenamed, true},
        {"folder removed", [&] { fs::remove_all(at("videos")); }, folder / "tocka r.mov", MovieRelocation::putBack, true},
        {"left alone", [] {}, folder / "tocka r.mov", MovieRelocation::none, true},
    };
    // 3 << 20 is 3,145,728 bytes, written as two halves of 1,572,864 with the move between them.
    // The differing first and last bytes reveal halves put down in the wrong order.
    std::string bytes(3 << 20, 'x'); // more than one copy buffer
    bytes[0] = 'a';
    bytes.back() = 'z';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one temporary folder, so a movie left from the case before could take
        // the wanted name or be counted at the end.
        fs::remove_all(at("videos"));
        fs::remove_all(at("moved"));
        auto file = create((folder / "tocka r.mov").string());
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() / 2));
        c.move();
        ASSERT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() / 2,
                                bytes.size() - bytes.size() / 2));
        // When the folder was removed the movie had no name left, yet the old path must come back
        // with all the bytes, including those written before the removal.
        EXPECT_EQ(file->finish(), c.finishedAt.string());
        EXPECT_EQ(file->relocation(), c.relocation);
        EXPECT_EQ(contents(c.finishedAt), bytes);
        EXPECT_EQ(fs::exists(folder), c.folderLeft);
        // One movie, nowhere a second copy.
        int movies = 0;
        for (const fs::path& root : {at("videos"), at("moved")})
            if (fs::exists(root))
                for (const auto& entry : fs::recursive_directory_iterator(root)) movies += entry.is_regular_file();
        EXPECT_EQ(movies, 1);
    }
}

TEST_F(MovieFileTest, CutBackDropsATornEnd) {
    auto file = create(at("cut.mov").string());
    ASSERT_TRUE(file);
    const std::string whole = "header+fragment1+", torn = "fragme";
    ASSERT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
    ASSERT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>(torn.data()), torn.size()));
    // The first write is 17 bytes and the torn one 6, so the file goes from 23 bytes back to 17.
    EXPECT_TRUE(file->cutBack(whole.size()));
    EXPECT_EQ(file->finish(), at("cut.mov").string());
    EXPECT_EQ(contents(at("cut.mov")), whole);
}

} // namespace
} // namespace tocka
