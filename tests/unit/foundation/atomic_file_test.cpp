/*
 * Checks on a real file system that a write either replaces the whole file or leaves the old one
 * as it was, and that reads are bounded. Each test works in its own temporary folder and often
 * counts the entries afterwards, because a forgotten temp file would show up there. Failures are
 * expected as results with an error number and a message, not as exceptions.
 */
#include "core/foundation/atomic_file.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

using testing::TempDir;
using testing::modeOf;
using testing::readFile;
using testing::writeFile;

// Hidden files are counted too, which matters because the temp files have names that start with a
// dot.
std::size_t entriesIn(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(AtomicFileTest, WritesNewFileWithModeAndLeavesNothingElse) {
    TempDir dir;
    // The explicit length keeps the zero byte and what follows; built from the bare literal, the
    // string would end after "hello".
    auto r = AtomicFile::write(dir / "a.json", std::string("hello\0world", 11));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(readFile(dir / "a.json"), std::string("hello\0world", 11));
    // Without a mode argument a new file is readable and writable by its owner alone.
    EXPECT_EQ(modeOf(dir / "a.json"), 0600u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);

    ASSERT_TRUE(AtomicFile::write(dir / "b", "x", 0640).ok);
    EXPECT_EQ(modeOf(dir / "b"), 0640u);
}

TEST(AtomicFileTest, LeftoversOfKilledWritesAreRemovedOnlyWhenOldAndOurs) {
    TempDir dir;
    writeFile(dir / "a.json", "{}");
    writeFile(dir / ".a.json.tmp-old", "torn");
    writeFile(dir / ".a.json.tmp-fresh", "in progress");
    writeFile(dir / ".b.json.tmp-old", "another file's");
    writeFile(dir / "notes.txt", "the user's");
    // Age tells a dead temp file from one that another write may still be using, so the old ones
    // are dated five minutes back and the fresh one keeps its time.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    std::filesystem::last_write_time(dir / ".a.json.tmp-old", old);
    std::filesystem::last_write_time(dir / ".b.json.tmp-old", old);

    // The target's name is part of the temp name, so an equally old leftover of b.json stays.
    EXPECT_EQ(AtomicFile::removeLeftovers(dir / "a.json"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / ".a.json.tmp-old"));
    for (const char* kept : {"a.json", ".a.json.tmp-fresh", ".b.json.tmp-old", "notes.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
}

TEST(AtomicFileTest, ReplacingKeepsTheExistingMode) {
    TempDir dir;
    writeFile(dir / "a", "old");
    ::chmod((dir / "a").c_str(), 0644);
    // The default mode for new files is 0600, but replacing a file must not take away access that
    // 0644 already gave.
    auto r = AtomicFile::write(dir / "a", "new");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(readFile(dir / "a"), "new");
    EXPECT_EQ(modeOf(dir / "a"), 0644u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFileTest, RefusesSymlinkTargetAndNonFiles) {
    TempDir dir;
    writeFile(dir / "victim", "precious");
    std::filesystem::create_symlink(dir / "victim", dir / "link");
    auto r = AtomicFile::write(dir / "link", "evil");
    EXPECT_FALSE(r.ok);
    // The link is refused rather than followed or replaced, so both it and the file it points at
    // stay as they were.
    EXPECT_EQ(r.errorNumber, ELOOP);
    EXPECT_NE(r.message.find("link"), std::string::npos) << r.message;
    EXPECT_EQ(readFile(dir / "victim"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));

    // A dangling link is refused too: it must not create the file it points at.
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_FALSE(AtomicFile::write(dir / "dangling", "evil").ok);
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

    std::filesystem::create_directory(dir / "sub");
    EXPECT_FALSE(AtomicFile::write(dir / "sub", "x").ok);
    EXPECT_EQ(entriesIn(dir.path()), 4u); // victim, link, dangling, sub: no temp files left
}

// Reading never blocks on a FIFO planted at the path and stops at a byte cap.
TEST(AtomicFileTest, ReadTakesRegularFilesUpToTheCapWithoutBlocking) {
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer. There is none here, so a blocking
    // open would hang the test instead of failing it.
    const AtomicFile::ReadResult piped = AtomicFile::read(fifo);
    EXPECT_EQ(piped.outcome, AtomicFile::ReadResult::Outcome::failed);
    EXPECT_EQ(piped.errorNumber, EINVAL);

    const std::filesystem::path file = dir.path() / "day.json";
    writeFile(file, "0123456789");
    // The cap is inclusive: ten bytes pass a cap of 10, while a cap of 9 fails and returns no
    // partial text.
    EXPECT_EQ(AtomicFile::read(file, 10).text, "0123456789");
    const AtomicFile::ReadResult capped = AtomicFile::read(file, 9);
    EXPECT_EQ(capped.outcome, AtomicFile::ReadResult::Outcome::failed);
    EXPECT_EQ(capped.errorNumber, EFBIG);
    EXPECT_TRUE(capped.text.empty());
}

TEST(AtomicFileTest, MissingFolderIsAnErrorWithMessage) {
    TempDir dir;
    auto r = AtomicFile::write(dir / "no" / "such" / "file", "x");
    EXPECT_FALSE(r.ok);
    // Missing parent folders are not created. The message must hold the full path, so that a log
    // entry shows which file was meant.
    EXPECT_EQ(r.errorNumber, ENOENT);
    EXPECT_NE(r.message.find((dir / "no" / "such" / "file").string()), std::string::npos) << r.message;
}

// A write that fails halfway (the file size limit) keeps the old file and removes its temp file.
TEST(AtomicFileTest, FailedWriteKeepsOldFileAndCleansUp) {
    TempDir dir;
    writeFile(dir / "a", "old");
    // The size limit applies to a whole process, so the write runs in a child and the test runner
    // keeps its own limits.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead. Leaving through _exit skips the destructors, so
    // the child does not clean up the folder that the parent still has to inspect.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit of 1024 bytes is far below the 8192 to be written, so the write fails partway.
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto r = AtomicFile::write(dir / "a", std::string(8192, 'x'));
        ::_exit(!r.ok && r.errorNumber == EFBIG ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit status has a meaning only if the child exited normally rather than being killed by
    // a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(dir / "a"), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

} // namespace
} // namespace tocka
