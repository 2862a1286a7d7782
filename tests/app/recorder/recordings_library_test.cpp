/*
 * Runs RecordingsLibrary against a real temporary folder, using the ffmpeg-backed probe where
 * measured values matter and a fake one where the number and timing of probes matter. The tests
 * fill the folder, build the library with makeLibrary, reload or change it, and spin the event
 * loop until the awaited rescan has ended before they read the list. Two counters fed by signals,
 * ended and published, tell a rescan that merely finished from one that changed the list. The
 * files and the fake's answers must be in place before the reload that is meant to see them.
 */
#include "app/recorder/recordings_library.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/fake/fake_movie_probe.h"
#include "platform/linux/ffmpeg_movie_probe.h"
#include "tests/app/event_loop.h"
#include "tests/app/scoped_env.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;

// Rescans of real movies on a busy machine.
constexpr int kDeadlineMs = 60000;

// Truncates, so a second call on the same path rewrites the file in place. The stream closes on
// return, so the bytes are there for a rescan started next.
void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that can't be opened gives an empty string, so a comparison with non-empty content also
// proves that the file exists.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A short test-pattern movie made by the ffmpeg program; false when there is none.
bool makeMovie(const fs::path& path, double seconds, const QString& size) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) return false;
    QProcess process;
    // For 1.0 seconds and "960x540" the source becomes testsrc=duration=1:size=960x540:rate=30,
    // which is 30 frames. -nostdin keeps ffmpeg from waiting for input and -y from asking before
    // it overwrites.
    process.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("testsrc=duration=%1:size=%2:rate=30").arg(seconds).arg(size),
                           "-pix_fmt", "yuv420p", QString::fromStdString(path.string())});
    // The order matters: the exit code means something only after a normal exit, and file_size
    // throws when the file is missing, so it is asked last.
    return process.waitForFinished(kDeadlineMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0 && fs::file_size(path) > 0;
}

class LibraryTest : public ::testing::Test {
protected:
    void makeLibrary(std::shared_ptr<MovieProbe> probe) {
        // The folder is handed over as a callback that reads the fixture's member, so the library
        // must not outlive the fixture.
        library = std::make_unique<RecordingsLibrary>([this] { return folder; }, std::move(probe));
        QObject::connect(library.get(), &RecordingsLibrary::rescanEnded, [this] { ++ended; });
        QObject::connect(library.get(), &RecordingsLibrary::itemsChanged, [this] { ++published; });
    }
    // Reloads and waits until every rescan has ended.
    void rescan() {
        // The wait relies on reload() raising rescansRunning() before it returns; otherwise the
        // condition would hold at once and the old list would be read.
        library->reload();
        ASSERT_TRUE(processEventsUntil([&] { return library->rescansRunning() == 0; }, kDeadlineMs));
    }
    QStringList names() const {
        QStringList list;
        for (const RecordingItem& item : library->items()) list << item.url.fileName();
        return list;
    }
    // The pointer leads into the library's current list, so look the item up again after a rescan
    // instead of keeping it.
    const RecordingItem* item(const QString& name) const {
        for (const RecordingItem& item : library->items())
            if (item.url.fileName() == name) return &item;
        return nullptr;
    }

    QTemporaryDir dir;
    // A subfolder that each test creates itself. Files placed directly in dir stay outside the
    // library.
    fs::path folder = fs::path(dir.path().toStdString()) / "tocka";
    // Declared after folder and dir, so it is destroyed before the path its callback reads and
    // before the directory is removed.
    std::unique_ptr<RecordingsLibrary> library;
    int ended = 0;
    int published = 0;
};

TEST_F(LibraryTest, RealMovieIsMeasuredAndBadFilesShowZeroWithoutBlocking) {
    fs::create_directories(folder);
    // Spaces, '#' and '%' have a meaning of their own in URLs, so this name shows whether path and
    // URL convert both ways without loss.
    const fs::path real = folder / "tocka 2024-05-01 at 10.20.30 #1 100%.mov";
    if (!makeMovie(real, 1.0, "960x540")) GTEST_SKIP() << "no ffmpeg program to make a movie";
    const std::string bytes = readBytes(real);
    // ffmpeg puts the index of a mov at the end by default, so the first third of the file lacks
    // it and can't be measured.
    writeBytes(folder / "cut.mov", bytes.substr(0, bytes.size() / 3));
    writeBytes(folder / "text.mov", "not a movie at all\n");
    writeBytes(folder / "empty.mp4", "");
    writeBytes(folder / "notes.txt", "x");
    // Opening a FIFO for reading blocks until a writer appears, so a scan that tried to open this
    // one would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe.mov").c_str(), 0600), 0);
    fs::create_symlink(folder / "nowhere.mov", folder / "dangling.mov");
    // A huge movie: its size alone must not make the probe read it all.
    {
        std::ofstream huge(folder / "huge.mov", std::ios::binary);
        huge << bytes.substr(0, 64);
    }
    // Stretches the 64 bytes to 8 GiB without writing the rest. The LL is needed because 8 << 30
    // does not fit a 32-bit int.
    ASSERT_EQ(::truncate((folder / "huge.mov").c_str(), 8LL << 30), 0);

    makeLibrary(std::make_shared<FfmpegMovieProbe>());
    rescan();
    // Five entries arrive as one change of the list, not as one change per file.
    ASSERT_EQ(published, 1);
    QStringList listed = names();
    listed.sort();
    // A FIFO and a dangling link are no recordings: they are not listed at all.
    EXPECT_EQ(listed, (QStringList{"cut.mov", "empty.mp4", "huge.mov", "text.mov",
                                   "tocka 2024-05-01 at 10.20.30 #1 100%.mov"}));

    const RecordingItem* movie = item(QString::fromStdString(real.filename().string()));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->url, QUrl::fromLocalFile(QString::fromStdString(real.string())));
    EXPECT_EQ(movie->url.toLocalFile().toStdString(), real.string());
    EXPECT_NEAR(movie->duration, 1.0, 0.05);
    EXPECT_EQ(movie->durationText(), "0:01");
    // 960x540 is halved to 480x270 with its shape kept, while the 320x240 movie in the next test
    // keeps its size.
    EXPECT_EQ(movie->thumbnail.size(), QSize(480, 270));
    EXPECT_TRUE(movie->created.isValid());

    for (const char* bad : {"cut.mov", "empty.mp4", "huge.mov", "text.mov"}) {
        const RecordingItem* entry = item(bad);
        ASSERT_NE(entry, nullptr) << bad;
        EXPECT_EQ(entry->durationText(), "0:00") << bad;
        EXPECT_TRUE(entry->thumbnail.isNull()) << bad;
    }
}

TEST_F(LibraryTest, MovieStillBeingWrittenShowsItsLengthOnceSaved) {
    fs::create_directories(folder);
    // Made outside the library's folder so that the rescans list just the partial copy.
    const fs::path scratch = fs::path(dir.path().toStdString()) / "whole.mov";
    if (!makeMovie(scratch, 2.0, "320x240")) GTEST_SKIP() << "no ffmpeg program to make a movie";
    const std::string whole = readBytes(scratch);
    const fs::path movie = folder / "tocka now.mov";
    writeBytes(movie, whole.substr(0, whole.size() / 2));

    makeLibrary(std::make_shared<FfmpegMovieProbe>());
    rescan();
    ASSERT_EQ(names(), QStringList{"tocka now.mov"});
    EXPECT_EQ(library->items()[0].duration, 0);

    // Same name, now with all its bytes: the zero length from the first rescan must not stick.
    writeBytes(movie, whole);
    rescan();
    ASSERT_EQ(names(), QStringList{"tocka now.mov"});
    EXPECT_NEAR(library->items()[0].duration, 2.0, 0.05);
    EXPECT_EQ(library->items()[0].thumbnail.size(), QSize(320, 240));
}

TEST_F(LibraryTest, CompleteFactsAreRememberedBySizeAndTimeFailuresAreNot) {
    fs::create_directories(folder);
    writeBytes(folder / "good.mov", "1");
    writeBytes(folder / "partial.mov", "2");
    auto probe = std::make_shared<FakeMovieProbe>();
    probe->setFacts("good.mov", {3.0, QImage(4, 4, QImage::Format_RGB32)});
    // A length without a picture counts as incomplete, so this file is probed in both rescans,
    // while good.mov is probed once.
    probe->setFacts("partial.mov", {5.0, QImage()});
    makeLibrary(probe);

    rescan();
    rescan();
    std::vector<std::string> probed = probe->probed();
    EXPECT_EQ(std::count(probed.begin(), probed.end(), "good.mov"), 1);
    EXPECT_EQ(std::count(probed.begin(), probed.end(), "partial.mov"), 2);
    ASSERT_NE(item("good.mov"), nullptr);
    EXPECT_EQ(item("good.mov")->duration, 3.0);

    // Rewritten in place: a new size means a new measurement.
    probe->setFacts("good.mov", {7.0, QImage(4, 4, QImage::Format_RGB32)});
    // The file grows from 1 byte to 10, so the change shows even if both writes got the same
    // timestamp.
    writeBytes(folder / "good.mov", "longer now");
    rescan();
    probed = probe->probed();
    EXPECT_EQ(std::count(probed.begin(), probed.end(), "good.mov"), 2);
    EXPECT_EQ(item("good.mov")->duration, 7.0);
}

TEST_F(LibraryTest, EarlierRescanNeverReplacesALaterOnesList) {
    fs::create_directories(folder);
    writeBytes(folder / "slow.mov", "1");
    auto probe = std::make_shared<FakeMovieProbe>();
    probe->hold("slow.mov");
    makeLibrary(probe);

    library->reload();
    // Waits until the first rescan is held inside the probe, which proves it had already picked up
    // slow.mov before the file is removed.
    ASSERT_TRUE(processEventsUntil([&] { return probe->waiting() == 1; }, kDeadlineMs));
    fs::remove(folder / "slow.mov");
    writeBytes(folder / "new.mov", "2");
    library->reload();
    // Waiting for rescansRunning() to reach zero would time out here, because the first rescan is
    // still held.
    ASSERT_TRUE(processEventsUntil([&] { return ended == 1; }, kDeadlineMs));
    EXPECT_EQ(names(), QStringList{"new.mov"});

    // The overtaken rescan now ends as well: ended reaches 2, but published stays at 1 and the
    // list keeps new.mov.
    probe->release("slow.mov");
    ASSERT_TRUE(processEventsUntil([&] { return ended == 2; }, kDeadlineMs));
    EXPECT_EQ(names(), QStringList{"new.mov"});
    EXPECT_EQ(published, 1);
}

TEST_F(LibraryTest, RenameCarriesCompanionsAndTheRememberedFacts) {
    fs::create_directories(folder);
    writeBytes(folder / "a.mov", "movie");
    writeBytes(folder / ".a.clicks.json", "log");
    writeBytes(folder / "taken.mov", "other");
    auto probe = std::make_shared<FakeMovieProbe>();
    probe->setFacts("a.mov", {4.0, QImage(2, 2, QImage::Format_RGB32)});
    probe->setFacts("taken.mov", {1.0, QImage(2, 2, QImage::Format_RGB32)});
    makeLibrary(probe);
    rescan();
    const QUrl a = QUrl::fromLocalFile(QString::fromStdString((folder / "a.mov").string()));

    // Refusals and the current name start no rescan.
    EXPECT_EQ(library->rename(a, "taken"), std::nullopt);
    EXPECT_EQ(library->rename(a, "  "), std::nullopt);
    // Surrounding blanks are trimmed, so " a " is the current name and the unchanged URL comes
    // back instead of a refusal.
    EXPECT_EQ(library->rename(a, " a "), a);
    EXPECT_EQ(library->rescansRunning(), 0);
    EXPECT_EQ(readBytes(folder / "taken.mov"), "other");

    std::vector<std::pair<QUrl, QUrl>> told;
    // Connected before the rename because told is checked right after rename() returns, with no
    // events processed in between.
    QObject::connect(library.get(), &RecordingsLibrary::movieRenamed,
                     [&](const QUrl& from, const QUrl& to) { told.emplace_back(from, to); });
    // ':' and '/' each become '-', and the suffix is kept: "Demo: take/2" gives "Demo-
    // take-2.mov". The hidden log beside it takes the same new stem.
    const std::optional<QUrl> renamed = library->rename(a, "Demo: take/2");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(told, (std::vector<std::pair<QUrl, QUrl>>{{a, *renamed}})) << "only a real rename is told";
    EXPECT_EQ(*renamed, QUrl::fromLocalFile(QString::fromStdString((folder / "Demo- take-2.mov").string())));
    EXPECT_EQ(readBytes(folder / ".Demo- take-2.clicks.json"), "log");
    ASSERT_TRUE(processEventsUntil([&] { return library->rescansRunning() == 0; }, kDeadlineMs));
    ASSERT_NE(item("Demo- take-2.mov"), nullptr);
    // The fake was given 4.0 under "a.mov" alone, so this length can only come from what the
    // library remembered.
    EXPECT_EQ(item("Demo- take-2.mov")->duration, 4.0);
    const std::vector<std::string> probed = probe->probed();
    EXPECT_EQ(std::count(probed.begin(), probed.end(), "Demo- take-2.mov"), 0); // the facts moved along
}

TEST_F(LibraryTest, TrashMovesTheMovieAndItsLogAndRescans) {
    QTemporaryDir data;
    // The home trash lives under XDG_DATA_HOME, so this must be set before trash() to keep the
    // files out of the user's real trash.
    ScopedEnv dataHome("XDG_DATA_HOME", data.path().toUtf8());
    fs::create_directories(folder);
    writeBytes(folder / "a.mov", "movie");
    writeBytes(folder / ".a.clicks.json", "log");
    writeBytes(folder / "b.mov", "movie");
    makeLibrary(std::make_shared<FakeMovieProbe>());
    rescan();
    ASSERT_EQ(library->items().size(), 2);

    QList<QUrl> trashed;
    QObject::connect(library.get(), &RecordingsLibrary::movieTrashed, [&](const QUrl& movie) { trashed << movie; });
    const QUrl a = QUrl::fromLocalFile(QString::fromStdString((folder / "a.mov").string()));
    library->trash(a);
    ASSERT_TRUE(processEventsUntil([&] { return library->rescansRunning() == 0; }, kDeadlineMs));
    EXPECT_EQ(names(), QStringList{"b.mov"});
    // The signal carries the movie's former URL, not its place in the trash.
    EXPECT_EQ(trashed, QList<QUrl>{a});
    const fs::path trashFiles = fs::path(data.path().toStdString()) / "Trash" / "files";
    EXPECT_EQ(readBytes(trashFiles / "a.mov"), "movie");
    EXPECT_EQ(readBytes(trashFiles / ".a.clicks.json"), "log");
    EXPECT_FALSE(fs::exists(folder / ".a.clicks.json"));
}

} // namespace
} // namespace tocka
