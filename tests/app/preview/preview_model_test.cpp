// The preview model against fakes: trims, the end of the range, exports one at a time, clips,
// share and post, rename, and failures said to the user.

#include "app/preview/preview_model.h"

#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/preview/player_widget.h"
#include "app/prefs/prefs_store.h"
#include "app/recorder/recordings_library.h"
#include "core/foundation/defaults_store.h"
#include "core/share/share_caption.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_desktop_opener.h"
#include "platform/fake/fake_movie_probe.h"
#include "platform/fake/fake_movie_source.h"
#include "platform/fake/fake_notifications.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;

// Notes what the model asks of its player; "plays" on a clock the test sets.
class FakePlayer : public QObject, public PreviewPlayer {
public:
    // The position jumps at once, so the model reads the target back from position() straight
    // after a seek; the list keeps the order for tests that check the last one.
    void seek(double t) override {
        seeks.push_back(t);
        at = t;
    }
    // Nothing here moves `at` or acts on `until`: playback goes on until pause() is called, so a
    // stop seen by a test came from the model.
    void play(std::optional<double> until) override {
        playing = true;
        playUntil = until;
    }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    double position() const override { return at; }
    void setMovie(const fs::path& movie) override { this->movie = movie; }

    std::vector<double> seeks;
    bool playing = false;
    std::optional<double> playUntil;
    double at = 0;
    fs::path movie;
};

// Holds the fakes, the stores and one recording in a temporary folder. The model gets raw pointers
// to these members, so TearDown drops it while they are all still alive.
class PreviewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = fs::path(dir.path().toStdString()) / "recordings";
        fs::create_directories(folder);
        prepared = fs::path(dir.path().toStdString()) / "prepared";
        fs::create_directories(prepared);
        prefs = std::make_unique<PrefsStore>(std::make_shared<DefaultsStore>(fs::path(dir.path().toStdString()) / "d.json", 3600), 60'000);
        Prefs p = prefs->prefs();
        // Zoom starts off, so a test that wants it turns it on itself and can then tell whether
        // that choice leaked into the stored preferences.
        p.zoomMode = ZoomMode::off;
        prefs->setPrefs(p);
        library = std::make_unique<RecordingsLibrary>([this] { return folder; }, std::make_shared<FakeMovieProbe>());
        movie = folder / "tocka 2026-12-17 at 10.00.00.mov";
        // The file must really exist because rename moves it and proposed names avoid it, but its
        // bytes are never decoded: the fake source answers by file name.
        std::ofstream(movie) << "movie bytes";
        movies.setMovie(movie.filename().string(), {MovieInfo{10.0, 1280, 800, 30, 2}});
    }
    void TearDown() override {
        // Held exports are let go before the wait, and the model is dropped only after the exports
        // have ended.
        movies.holdExports(false);
        PreviewModel::cancelAllAndWait();
        model.reset();
        // The library's folder callback captures this fixture, so running rescans get up to ten
        // seconds to end before the members are destroyed.
        processEventsUntil([&] { return library->rescansRunning() == 0; }, 10000);
    }

    PreviewModel::Services services() {
        PreviewModel::Services s;
        s.movies = &movies;
        s.library = library.get();
        s.prefs = prefs.get();
        s.clipboard = &clipboard;
        s.opener = &opener;
        s.notifications = &notifications;
        // `answer` is read when the dialog would open, not when the services are made, so a test
        // sets it just before each exportAs and finds the proposed name and filter in the lists
        // afterwards.
        s.askSaveFile = [this](QWidget*, const QString& proposed, const QString& filter) {
            proposals << proposed;
            filters << filter;
            return answer;
        };
        s.preparedFolder = prepared;
        return s;
    }
    // Makes the model, attaches the player and returns once loading is done. A click log meant to
    // be there at loading is written before this call. The reference is good until `model` is
    // reset. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    PreviewModel& open() {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(movie.string()));
        model = PreviewModel::make(url, PreviewModel::windowIDFor(url), services());
        model->setPlayer(&player);
        EXPECT_TRUE(processEventsUntil([&] { return model->loaded(); }));
        return *model;
    }
    // Tests whether the optional is empty, not its number: an export at progress 0 is still
    // running.
    bool idle() { return !model->progress(); }
    QString status() { return model->status().value_or(QString()); }
    // The log is given the same length and size as the movie registered in SetUp. A failed ASSERT
    // here leaves only this helper; the test itself goes on.
    void writeLog(std::vector<ClickSample> clicks) {
        ASSERT_TRUE(RecordingEventLog::writeSidecar(RecordingEventLog::make(10, 1280, 800, std::move(clicks)), movie));
    }

    // Declared first and so destroyed last: the folder is removed after everything that may still
    // use files in it.
    QTemporaryDir dir;
    fs::path folder, prepared, movie;
    FakeMovieSource movies;
    FakeClipboard clipboard;
    FakeDesktopOpener opener;
    FakeNotifications notifications;
    FakePlayer player;
    std::unique_ptr<PrefsStore> prefs;
    std::unique_ptr<RecordingsLibrary> library;
    std::shared_ptr<PreviewModel> model;
    QString answer;
    QStringList proposals, filters;
};

TEST_F(PreviewModelTest, LoadsOffTheMainThreadAndKeepsTheRangeAtLeastAFifthOfASecond) {
    PreviewModel& m = open();
    EXPECT_EQ(m.duration(), 10.0);
    EXPECT_EQ(m.trimEnd(), 10.0);
    EXPECT_EQ(m.videoSize(), QSizeF(1280, 800));
    EXPECT_EQ(m.name(), "tocka 2026-12-17 at 10.00.00");
    EXPECT_FALSE(m.isTrimmed());

    m.setTrimEnd(5);
    m.setTrimStart(7); // past the end: stops 0.2 before it
    EXPECT_DOUBLE_EQ(m.trimStart(), 4.8);
    m.setTrimEnd(1); // below the start: 0.2 after it
    EXPECT_DOUBLE_EQ(m.trimEnd(), 5.0);
    EXPECT_TRUE(m.isTrimmed());
    // The frame shown is that of the corrected end, 4.8 + 0.2 = 5.0, not the 1 that was asked for.
    EXPECT_EQ(player.seeks.back(), 5.0); // each edit shows its frame

    // Play selection plays the range and no further; playing past the end rewinds to the start.
    m.playSelection();
    // The player stood at 5.0, the end of the range, so playing starts again from 4.8.
    EXPECT_EQ(player.seeks.back(), 4.8);
    EXPECT_EQ(player.playUntil, 5.0);
    // The fake clock stands still at 4.99, so the stop must come while the position is still 0.01
    // short of the end.
    player.at = 4.99;
    EXPECT_TRUE(processEventsUntil([&] { return !player.playing; }, 2000));
    EXPECT_EQ(player.seeks.back(), 4.8);
    // Paused past the end: left alone.
    player.seeks.clear();
    player.at = 8;
    // The condition is never true, so this just runs the event loop for 200 ms, time enough for a
    // wrong rewind to show itself.
    processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(player.seeks.empty());

    // A file that is no movie still opens: nothing to trim.
    std::ofstream(folder / "junk.mov") << "junk";
    auto junk = PreviewModel::make(QUrl::fromLocalFile(QString::fromStdString((folder / "junk.mov").string())), "j", services());
    EXPECT_TRUE(processEventsUntil([&] { return junk->loaded(); }));
    EXPECT_EQ(junk->duration(), 0);
    EXPECT_FALSE(junk->hasVideo());
}

TEST_F(PreviewModelTest, SaveAsExportsTheRangeWithItsZoomOneAtATime) {
    // One click at 3 s near the top right corner, in fractions of the frame; it lies inside the 2
    // to 5 range set below.
    writeLog({{3, 0.9, 0.1, MouseButton::left}});
    PreviewModel& m = open();
    m.setTrimStart(2);
    m.setTrimEnd(5);
    m.setZoom(ZoomMode::clicks);
    answer = QString::fromStdString((folder / "x").string()); // the extension is added
    // Held before the export starts, so the running state can be looked at and the refused
    // requests surely arrive during it.
    movies.holdExports(true);
    m.exportAs(ExportFormat::mp4);
    EXPECT_EQ(proposals.value(0), QString::fromStdString((folder / "tocka 2026-12-17 at 10.00.00.mp4").string()));
    EXPECT_EQ(filters.value(0), "MPEG-4 movie (*.mp4)");
    EXPECT_EQ(status(), "Exporting MP4…");
    ASSERT_TRUE(m.progress());
    ASSERT_TRUE(processEventsUntil([&] { return movies.heldExports() == 1; }));
    EXPECT_TRUE(processEventsUntil([&] { return m.progress() == 0.5; }, 2000)); // every 0.15 s

    // A second request while it runs: said, and its file never written.
    answer = QString::fromStdString((folder / "second.gif").string());
    m.exportAs(ExportFormat::gif);
    EXPECT_EQ(status(), "An export is already running.");
    m.makeClip();
    EXPECT_EQ(status(), "An export is already running.");

    movies.holdExports(false);
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    EXPECT_EQ(status(), "Saved x.mp4");
    const auto jobs = movies.jobs();
    // The refused GIF and clip never reached the movie source.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].destination, folder / "x.mp4");
    EXPECT_EQ(jobs[0].format, ExportFormat::mp4);
    EXPECT_EQ(jobs[0].trimStart, 2);
    EXPECT_EQ(jobs[0].trimEnd, 5);
    ASSERT_TRUE(jobs[0].crop);
    // At 3.5, half a second after the click, the zoom is 1.8, so the crop is 1 / 1.8 = 0.556 wide.
    // Centred on x = 0.9 it would start at 0.622 and run past the right edge, so it is pushed back
    // to 1 - 0.556 = 0.444. Centred on y = 0.1 it would start at -0.178, so it stops at 0.
    const ZoomState::Rect zoomed = jobs[0].crop(3.5); // zoomed in, kept inside the frame
    EXPECT_NEAR(zoomed.x, 1 - 1 / 1.8, 1e-9);
    EXPECT_NEAR(zoomed.y, 0, 1e-9);
    EXPECT_NEAR(zoomed.width, 1 / 1.8, 1e-9);
    EXPECT_FALSE(fs::exists(folder / "second.gif"));
    EXPECT_FALSE(prefs->prefs().zoomMode == ZoomMode::clicks); // never written back
}

TEST_F(PreviewModelTest, CancelFailuresAndTheRecordingItself) {
    PreviewModel& m = open();
    // A MOV's proposed name is never the recording itself; choosing it anyway is refused.
    answer = QString::fromStdString(movie.string());
    m.exportAs(ExportFormat::mov);
    // The recording already has the plain .mov name, so the proposal gets a 2.
    EXPECT_EQ(proposals.value(0), QString::fromStdString((folder / "tocka 2026-12-17 at 10.00.00 2.mov").string()));
    EXPECT_EQ(status(), "That is the recording itself. Choose another name.");
    EXPECT_TRUE(movies.jobs().empty());

    answer = QString::fromStdString((folder / "y.mov").string());
    movies.holdExports(true);
    m.exportAs(ExportFormat::mov);
    ASSERT_TRUE(processEventsUntil([&] { return movies.heldExports() == 1; }));
    // Cancelled while still held: the export has to end through the cancel, not by finishing.
    m.cancelExport();
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    EXPECT_EQ(status(), "Export cancelled.");
    movies.holdExports(false);

    // The failure stays set until it is cleared with nullopt, so it also meets the export whose
    // window closes.
    movies.failExportsWith(ExportError::failed("No space left on device"));
    m.exportAs(ExportFormat::mov);
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    EXPECT_EQ(status(), "Export failed: No space left on device");
    EXPECT_TRUE(notifications.posted().empty()); // the window says it

    // Once the window closed, a failure is said on the desktop, once; a success stays quiet.
    movies.holdExports(true);
    m.exportAs(ExportFormat::mov);
    ASSERT_TRUE(processEventsUntil([&] { return movies.heldExports() == 1; }));
    // The window closes while the export is held; released earlier, the failure could still be
    // told in the window and nothing would be posted.
    m.windowClosed();
    movies.holdExports(false);
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    ASSERT_EQ(notifications.posted().size(), 1u);
    EXPECT_EQ(notifications.posted()[0].body, "Export failed: No space left on device");
    movies.failExportsWith(std::nullopt);
    m.exportAs(ExportFormat::mov);
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    EXPECT_EQ(notifications.posted().size(), 1u);
}

TEST_F(PreviewModelTest, ClipsAreNumberedAndLeaveTheirCaption) {
    // Clicks at 1 s and 6 s: the trim to 5 s leaves the first, so the caption counts one click
    // over five seconds.
    writeLog({{1, 0.2, 0.2}, {6, 0.8, 0.8}});
    PreviewModel& m = open();
    m.setTrimEnd(5); // one click inside
    const QString caption = m.shareCaption();
    EXPECT_EQ(caption.toStdString(), Caption::shareText(1, 100, 5.0));
    m.makeClip();
    EXPECT_EQ(status(), "Making a 9:16 clip…");
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    // The first clip is on disk by now, so this one must take the next number instead of replacing
    // it.
    m.makeClip();
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    EXPECT_EQ(status(), "Clip saved. A caption is on your clipboard.");
    EXPECT_TRUE(fs::exists(folder / "tocka 2026-12-17 at 10.00.00 clip.mp4"));
    EXPECT_TRUE(fs::exists(folder / "tocka 2026-12-17 at 10.00.00 clip 2.mp4"));
    const auto jobs = movies.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].outputSize, QSize(1080, 1920));
    EXPECT_EQ(jobs[0].format, ExportFormat::mp4);
    EXPECT_TRUE(jobs[0].keepExisting);
    // 9:16 is 0.5625 and the frame is 1280 / 800 = 1.6, so a full-height clip takes 0.5625 / 1.6 =
    // 0.352 of the width, 450 of 1280 pixels.
    EXPECT_NEAR(jobs[0].crop(0).width, 0.5625 / 1.6, 1e-9);
    EXPECT_EQ(clipboard.data("text/plain;charset=utf-8"), caption.toUtf8());
    ASSERT_EQ(opener.revealed().size(), 2u);
    EXPECT_EQ(opener.revealed()[1], QStringList{QString::fromStdString((folder / "tocka 2026-12-17 at 10.00.00 clip 2.mp4").string())});
}

TEST_F(PreviewModelTest, PostAndShareHandOnTheRecordingOrAPreparedFile) {
    PreviewModel& m = open();
    const QString caption = m.shareCaption();
    m.post();
    EXPECT_TRUE(movies.jobs().empty()); // nothing to prepare
    ASSERT_EQ(opener.openedWebPages().size(), 1u);
    const QUrl link = opener.openedWebPages()[0];
    EXPECT_EQ(link.scheme(), "https");
    EXPECT_EQ(link.host(), "x.com");
    EXPECT_EQ(link.path(), "/intent/post");
    EXPECT_EQ(QUrlQuery(link).queryItemValue("text", QUrl::FullyDecoded), caption);
    EXPECT_EQ(clipboard.data("UTF8_STRING"), caption.toUtf8());
    EXPECT_EQ(opener.revealed().back(), QStringList{QString::fromStdString(movie.string())});
    EXPECT_EQ(status(), "Caption copied. Drag the highlighted file into the post.");

    // Trimmed: an MP4 is prepared first, in the private folder.
    m.setTrimStart(1);
    m.share(PreviewModel::ShareAction::copyFile);
    EXPECT_EQ(status(), "Preparing…");
    // Being idle is not enough: the file is handed on after the export, so the final status is
    // awaited too.
    ASSERT_TRUE(processEventsUntil([&] { return idle() && status().startsWith("File copied"); }));
    const fs::path file = prepared / "tocka 2026-12-17 at 10.00.00.mp4";
    EXPECT_TRUE(fs::exists(file));
    const QByteArray uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded();
    // A URI list ends each line with CR LF, while the GNOME form is the verb, a newline and the
    // URI with nothing after it.
    EXPECT_EQ(clipboard.data("text/uri-list"), uri + "\r\n");
    EXPECT_EQ(clipboard.data("x-special/gnome-copied-files"), "copy\n" + uri);
    m.share(PreviewModel::ShareAction::email);
    ASSERT_TRUE(processEventsUntil([&] { return idle() && !opener.emailedFiles().isEmpty(); }));
    EXPECT_EQ(opener.emailedFiles().back(), QString::fromStdString(file.string()));

    // While an export runs, a post with something to prepare is refused and said; one with
    // nothing to prepare still runs.
    movies.holdExports(true);
    answer = QString::fromStdString((folder / "z.mp4").string());
    m.exportAs(ExportFormat::mp4);
    // The trim still starts at 1, so this post needs a prepared file and meets the running export.
    m.post();
    EXPECT_EQ(status(), "An export is already running.");
    // Back to the whole recording, which can be handed on as it is.
    m.setTrimStart(0);
    const auto pages = opener.openedWebPages().size();
    m.post();
    EXPECT_EQ(opener.openedWebPages().size(), pages + 1);
    movies.holdExports(false);
    // A bare & would end the text parameter and a bare # would start the fragment, so both must be
    // escaped or the caption is cut short.
    EXPECT_EQ(PreviewModel::postLink("x.com", "a&b=c #tocka").query(QUrl::FullyEncoded), "text=a%26b%3Dc%20%23tocka");
}

TEST_F(PreviewModelTest, RenameMovesTheRecordingAndTheWindowFollows) {
    writeLog({{1, 0.5, 0.5}});
    PreviewModel& m = open();
    EXPECT_EQ(m.log().clicks.size(), 1u);
    QUrl from, to;
    QObject::connect(model.get(), &PreviewModel::moved, [&](const QUrl& a, const QUrl& b) {
        from = a;
        to = b;
    });
    m.setName("demo");
    m.rename();
    EXPECT_EQ(status(), "Renamed.");
    EXPECT_EQ(to, QUrl::fromLocalFile(QString::fromStdString((folder / "demo.mov").string())));
    EXPECT_EQ(m.windowID(), PreviewModel::windowIDFor(to));
    // The player is told the new path too, since the old one no longer exists.
    EXPECT_EQ(player.movie, folder / "demo.mov");
    // The click log is a hidden file named after the recording, so it has to move along or the
    // clicks would be lost.
    EXPECT_TRUE(fs::exists(folder / ".demo.clicks.json"));
    EXPECT_EQ(m.log().clicks.size(), 1u);
    // The log is read again once its file changed.
    ASSERT_TRUE(RecordingEventLog::writeSidecar(RecordingEventLog::make(10, 1280, 800, {{1, .5, .5}, {2, .5, .5}}),
                                                folder / "demo.mov"));
    EXPECT_EQ(m.log().clicks.size(), 2u);

    std::ofstream(folder / "taken.mov") << "x";
    m.setName("taken");
    m.rename();
    EXPECT_EQ(status(), "That name is taken or not allowed.");
    // A refused name does not stay in the field; it goes back to the last one that holds.
    EXPECT_EQ(m.name(), "demo");
    m.rename(); // unchanged name: nothing happens
    // The old refusal still stands; a rename that ran would have replaced it.
    EXPECT_EQ(status(), "That name is taken or not allowed.");
}

} // namespace
} // namespace tocka
