/*
 * Exercises listing, sorting, naming, renaming and trashing of recordings on real files in
 * temporary folders. Planted files carry their own first name as content, so after a move a test
 * can tell which file ended up where. A movie may have two companions, a hidden click log and an
 * .srt captions file, and much of what is checked is when these follow the movie and when they
 * stay. The trash tests use a fixture that points XDG_DATA_HOME at a temporary folder, so that the
 * Trash they inspect is their own.
 */
#include "core/recorder/recordings_folder.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::readFile;
using testing::writeFile;
using Outcome = RecordingsFolder::RenameResult::Outcome;

// Every name in the folder, hidden ones included.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The content records the name a file was planted under. The rename test relies on this text to
// recognise a movie under its new name, and the listing test on its not being empty.
void plant(const fs::path& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) writeFile(folder / name, "content of " + name);
}

// The extension is matched without regard to case, so b.MP4 counts. A bare "mov" has no extension,
// and d.mp4.part ends in .part, so neither is a movie.
TEST(RecordingsFolderTest, ListsOnlyVisibleMovies) {
    TempDir dir;
    plant(dir.path(), {"a.mov", "b.MP4", "c.txt", ".a.clicks.json", "a.srt", ".hidden.mov", "mov", "d.mp4.part"});
    std::set<std::string> listed;
    for (const auto& entry : RecordingsFolder::list(dir.path())) {
        listed.insert(entry.path.filename().string());
        EXPECT_TRUE(entry.created);
        EXPECT_GT(entry.size, 0u);
    }
    EXPECT_EQ(listed, (std::set<std::string>{"a.mov", "b.MP4"}));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(RecordingsFolder::list(dir / "missing").empty());
}

// The extension alone is not enough: what the path finally leads to must be a regular file. Links
// are followed through more than one step, so a link to a link to a movie is listed, while a link
// to a folder or to nothing is left out.
TEST(RecordingsFolderTest, OnlyRegularFilesAndLinksToThemAreRecordings) {
    TempDir dir;
    plant(dir.path(), {"file.mov", "target.bin"});
    fs::create_directories(dir / "elsewhere");
    writeFile(dir / "elsewhere" / "real.mov", "a movie elsewhere");
    const struct {
        const char* name;
        // Creates the entry at the given path. The lambdas must return void because ASSERT_EQ is
        // used in one of them, and a failure there leaves the lambda, not the whole test.
        std::function<void(const fs::path&)> make;
        bool listed;
    } cases[] = {
        {"file.mov", [](const fs::path&) {}, true},
        {"folder.mov", [](const fs::path& at) { fs::create_directory(at); }, false},
        {"fifo.mov", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
        {"dangling.mov", [&](const fs::path& at) { fs::create_symlink(dir / "gone.mov", at); }, false},
        {"link to a file.mov", [&](const fs::path& at) { fs::create_symlink(dir / "elsewhere" / "real.mov", at); }, true},
        {"link to a folder.mov", [&](const fs::path& at) { fs::create_directory_symlink(dir / "elsewhere", at); }, false},
        {"link to a link.mp4", [&](const fs::path& at) { fs::create_symlink(dir / "link to a file.mov", at); }, true},
    };
    // The table order matters to the reader more than to the file system: a symbolic link may be
    // made before its target exists, which is also what makes the dangling case possible.
    for (const auto& c : cases) c.make(dir / c.name);
    std::set<std::string> listed;
    for (const auto& entry : RecordingsFolder::list(dir.path())) {
        listed.insert(entry.path.filename().string());
        EXPECT_TRUE(entry.created) << entry.path;
        EXPECT_GT(entry.size, 0u) << entry.path;
    }
    for (const auto& c : cases) EXPECT_EQ(listed.count(c.name), c.listed ? 1u : 0u) << c.name;
}

// The sort has to be stable. mid1 and mid2 share the date 200 and keep their order, and so do the
// undated u1 and u2 at the end.
TEST(RecordingsFolderTest, SortsNewestFirstWithUndatedLastInListingOrder) {
    std::vector<RecordingsFolder::Entry> entries = {
        {"u1.mov", std::nullopt}, {"old.mov", 100.0}, {"u2.mov", std::nullopt},
        {"new.mov", 300.0},       {"mid1.mov", 200.0}, {"mid2.mov", 200.0}};
    RecordingsFolder::sortNewestFirst(entries);
    std::vector<std::string> order;
    for (const auto& e : entries) order.push_back(e.path.string());
    EXPECT_EQ(order, (std::vector<std::string>{"new.mov", "mid1.mov", "mid2.mov", "old.mov", "u1.mov", "u2.mov"}));
}

// Rounding comes before the split into minutes and seconds: 59.5 becomes 60 and shows as 1:00, not
// 0:60. Minutes are not carried into hours, so 3725 seconds are 62 * 60 + 5, or 62:05. Negative
// and non-finite values show as 0:00.
TEST(RecordingsFolderTest, DurationTextRoundsToWholeSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},      {0.49, "0:00"}, {59.4, "0:59"}, {59.5, "1:00"},
        {3725, "62:05"},  {-2, "0:00"},   {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(RecordingsFolder::durationText(seconds), text) << seconds;
}

// Trimming comes before the check for a leading point, which is why " .hidden" gives no name.
// Blanks beyond ASCII, given here as UTF-8 bytes, are trimmed too. An extension the user types is
// kept as part of the name.
TEST(RecordingsFolderTest, CleanNameTrimsAndReplacesSlashesAndColons) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  My: demo/final \n", "My- demo-final"},
        {"\xC2\xA0take 2\xE2\x80\xA8", "take 2"},
        {"take.mov", "take.mov"},
        {" \t\n ", std::nullopt},
        {"", std::nullopt},
        {" .hidden", std::nullopt},
        {"/etc", "-etc"},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(RecordingsFolder::cleanName(typed), expected) << typed;
}

TEST(RecordingsFolderTest, CaptionsAndSiblings) {
    // Just the last extension is replaced; the earlier point belongs to the name.
    EXPECT_EQ(RecordingsFolder::captionsPath("/r/a.b.mov"), fs::path("/r/a.b.srt"));
    TempDir dir;
    plant(dir.path(), {"a.mov", "a.mp4", "b.MOV", "b.mp4", "c.mov", "c.MP4"});
    EXPECT_TRUE(RecordingsFolder::hasSibling(dir / "a.mov"));
    EXPECT_TRUE(RecordingsFolder::hasSibling(dir / "a.mp4"));
    EXPECT_TRUE(RecordingsFolder::hasSibling(dir / "b.MOV"));  // own extension compared in lower case
    EXPECT_FALSE(RecordingsFolder::hasSibling(dir / "c.mov")); // the sibling is looked for in lower case
}

// A rename is refused when the movie's new name is taken or unusable, but a companion that cannot
// follow does not stop it. The movie then moves and that companion stays under its old name.
TEST(RecordingsFolderTest, RenameMovesTheMovieAndItsCompanionsWithoutReplacingAnything) {
    struct Case {
        const char* what;
        // The first file is the movie to rename; the others are its companions or files in its
        // way.
        std::vector<std::string> files;
        std::string typed;
        Outcome outcome;
        // The file name expected in the result. When nothing is renamed this is still the old
        // name, so a caller can go on using the returned path.
        std::string newMovie;
        // The complete folder afterwards, hidden files included, so a leftover or an extra file
        // fails the case too.
        std::set<std::string> after;
    };
    // Captions are shared by a.mov and a.mp4, so they stay while the other movie still needs them,
    // whereas the click log goes with the renamed one. In the case with b.mp4 the name b.mov is
    // free, so the movie moves, but .b.clicks.json is taken and the log of a.mov stays behind.
    const Case cases[] = {
        {"all three move", {"a.mov", ".a.clicks.json", "a.srt"}, "  My: demo/final ", Outcome::renamed,
         "My- demo-final.mov", {"My- demo-final.mov", ".My- demo-final.clicks.json", "My- demo-final.srt"}},
        {"the extension is always added", {"a.mov"}, "take.mov", Outcome::renamed, "take.mov.mov", {"take.mov.mov"}},
        {"the extension keeps its spelling", {"a.MP4"}, "b", Outcome::renamed, "b.MP4", {"b.MP4"}},
        {"a sibling keeps the captions", {"a.mov", "a.mp4", ".a.clicks.json", "a.srt"}, "b", Outcome::renamed,
         "b.mov", {"b.mov", "a.mp4", ".b.clicks.json", "a.srt"}},
        {"taken captions stay", {"a.mov", ".a.clicks.json", "a.srt", "b.srt"}, "b", Outcome::renamed, "b.mov",
         {"b.mov", ".b.clicks.json", "a.srt", "b.srt"}},
        {"another movie's log is never replaced", {"a.mov", ".a.clicks.json", "b.mp4", ".b.clicks.json"}, "b",
         Outcome::renamed, "b.mov", {"b.mov", ".a.clicks.json", "b.mp4", ".b.clicks.json"}},
        {"a taken name is refused", {"a.mov", ".a.clicks.json", "b.mov"}, "b", Outcome::refused, "a.mov",
         {"a.mov", ".a.clicks.json", "b.mov"}},
        {"blanks are refused", {"a.mov"}, "   ", Outcome::refused, "a.mov", {"a.mov"}},
        {"a leading point is refused", {"a.mov"}, ".b", Outcome::refused, "a.mov", {"a.mov"}},
        {"the same name changes nothing", {"a.mov", "a.srt"}, " a ", Outcome::unchanged, "a.mov", {"a.mov", "a.srt"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        plant(dir.path(), c.files);
        const fs::path movie = dir / c.files.front();
        const RecordingsFolder::RenameResult result = RecordingsFolder::rename(movie, c.typed);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.movie, dir / c.newMovie) << c.what;
        EXPECT_EQ(namesIn(dir.path()), c.after) << c.what;
        // Whatever moved kept its content, and nothing was overwritten.
        for (const std::string& name : c.after) {
            const std::string content = readFile(dir / name);
            EXPECT_TRUE(content.starts_with("content of ")) << c.what << ": " << name;
        }
        // Compares the full content, which proves that the file under the new name is the movie
        // itself and not one of the other planted files.
        if (c.outcome == Outcome::renamed) {
            EXPECT_EQ(readFile(dir / c.newMovie), "content of " + c.files.front()) << c.what;
        }
    }
}

// Members are built in the order declared and destroyed in reverse. data must come first because
// both dir and dataHome take its path, and it must outlive them.
class RecordingsTrashTest : public ::testing::Test {
protected:
    TempDir data;
    TempDir dir{data.path()}; // on the same file system as the home Trash
    ScopedEnv dataHome{"XDG_DATA_HOME", data.path().string()};
    ManualClock clock;

    std::set<std::string> trashed() const {
        // The files folder may not exist before something has been trashed, and a
        // directory_iterator throws on a missing path, so its absence counts as an empty Trash.
        const fs::path files = data / "Trash" / "files";
        return fs::exists(files) ? namesIn(files) : std::set<std::string>{};
    }
};

TEST_F(RecordingsTrashTest, TheLogAndCaptionsFollowTheMovieIntoTheTrash) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        bool moved;
        // What must remain in the recordings folder. Captions shared with a.mp4 belong here, not
        // in the Trash.
        std::set<std::string> left;
        std::set<std::string> inTrash;
    };
    const Case cases[] = {
        {"all three", {"a.mov", ".a.clicks.json", "a.srt"}, true, {}, {"a.mov", ".a.clicks.json", "a.srt"}},
        {"a sibling keeps the captions", {"a.mov", "a.mp4", ".a.clicks.json", "a.srt"}, true,
         {"a.mp4", "a.srt"}, {"a.mov", ".a.clicks.json"}},
        {"the movie alone", {"a.mov"}, true, {}, {"a.mov"}},
    };
    for (const Case& c : cases) {
        // The cases reuse the same names and one fixture, so both folders are emptied first.
        // Otherwise the log trashed by the first case would still be found in the third, which
        // expects the movie alone.
        fs::remove_all(data / "Trash");
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
        plant(dir.path(), c.files);
        EXPECT_EQ(RecordingsFolder::trash(dir / c.files.front(), clock), c.moved) << c.what;
        EXPECT_EQ(namesIn(dir.path()), c.left) << c.what;
        EXPECT_EQ(trashed(), c.inTrash) << c.what;
    }
}

// The companions depend on the movie's own move succeeding. If they went first, a failed call
// would separate them from a movie that is still in place.
TEST_F(RecordingsTrashTest, CompanionsStayWhileTheMovieCannotGo) {
    plant(dir.path(), {".a.clicks.json", "a.srt"}); // the movie itself is already gone
    EXPECT_FALSE(RecordingsFolder::trash(dir / "a.mov", clock));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{".a.clicks.json", "a.srt"}));
    EXPECT_TRUE(trashed().empty());
}

} // namespace
} // namespace tocka
