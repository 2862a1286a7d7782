// The auto-captions tool and its job queue over a scripted recogniser: statuses, the .srt beside
// the movie, renames and trash during a job, quitting, and what exports get to burn in.

#include "app/tools/auto_captions/auto_captions_tool.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell/notification_bus.h"
#include "core/captions/srt.h"
#include "platform/fake/fake_desktop_opener.h"
#include "platform/fake/fake_movie_audio.h"
#include "platform/fake/fake_speech_recognizer.h"
#include "render/captions/caption_overlay_renderer.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

using Status = CaptionJobs::Status;
using testing::HasSubstr;

// An upper limit for slow machines; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 30'000;
// Samples per second of the recogniser's input, used to turn a movie's length into a sample count.
constexpr int kRate = SpeechRecognizer::kSampleRate;

// Holds the tool and everything it borrows. The tool is declared after the fakes, the bus and the
// defaults, so it is destroyed before them and its job thread never outlives what it uses.
class AutoCaptionsToolTest : public testing::Test {
protected:
    QTemporaryDir dir;
    FakeMovieAudio audio;
    FakeSpeechRecognizer recognizer;
    FakeDesktopOpener opener;
    NotificationBus bus;
    // Read through a function each time the tool asks, so a test can take the model away or bring
    // it back without building a new tool.
    Availability model = Availability::yes();
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString(), 3600);
    std::unique_ptr<AutoCaptionsTool> tool;
    std::vector<std::pair<QUrl, std::optional<Status>>> seen;

    void SetUp() override { makeTool(); }

    // Also serves as a relaunch: the new tool reads the same defaults as the one before. The
    // signal connection belongs to the tool's job queue and goes away with it.
    void makeTool() {
        tool = std::make_unique<AutoCaptionsTool>(
            AutoCaptionsTool::Services{audio, recognizer, [this] { return model; }, [this] { return &opener; }, bus},
            defaults);
        tool->start();
        QObject::connect(&tool->jobs(), &CaptionJobs::statusChanged, [this](const QUrl& movie) {
            // Notes the status at the moment of the signal, since the queue keeps only the latest
            // one for a movie.
            seen.emplace_back(movie, tool->jobs().status(movie));
        });
    }

    // Puts a small file on disk, so that it can be renamed, and registers silent audio of the
    // given length for its path. What is heard comes from the recogniser's script, not from the
    // samples. A name with a folder needs that folder to exist already.
    QUrl movie(const QString& name, double seconds = 60, double start = 0) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("movie");
        audio.add(path.toStdString(), {std::vector<std::int16_t>(std::size_t(seconds * kRate)), start, seconds, {}});
        return QUrl::fromLocalFile(path);
    }
    QString srtOf(const QUrl& movie) { return AutoCaptionsTool::captionFile(movie); }
    static QString read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Done, no speech and failed all count as finished. A movie without a status does not, so a
    // trashed movie would never satisfy this.
    bool finished(const QUrl& movie) {
        const std::optional<Status> s = tool->jobs().status(movie);
        return s && s->kind != Status::Kind::queued && s->kind != Status::Kind::transcribing;
    }
    void enableCaptions(bool burnIn = false) {
        tool->setEnabled(true);
        tool->settings.update([&](AutoCaptionsSettings& s) { s.burnIn = burnIn; });
    }
};

TEST_F(AutoCaptionsToolTest, ASavedRecordingGetsItsSrt) {
    enableCaptions();
    const QUrl m = movie("tocka a.mov", 60);
    recognizer.script({{{"hello", 1.0, 0.3}, {"world.", 1.35, 0.4}}, {{"later", 5.0, 0.5}}});
    bus.post(NotificationBus::recordingSaved, m);
    ASSERT_TRUE(processEventsUntil([&] { return finished(m); }, kWaitMs));
    EXPECT_EQ(tool->jobs().status(m), Status::done(2));
    // The words "hello" and "world." are 0.05 s apart and share a cue. Speech runs from 1.0 to
    // 1.75 s, yet the cue lasts until 2.0. The word at 5.0 s in the second chunk lands at 55 s, so
    // that chunk begins at 50 s.
    EXPECT_EQ(read(srtOf(m)), "1\n00:00:01,000 --> 00:00:02,000\nhello world.\n\n2\n00:00:55,000 --> 00:00:56,000\nlater\n");
    // queued, transcribing 0, after each chunk, done; in that order.
    std::vector<Status> statuses;
    for (const auto& [url, status] : seen) statuses.push_back(*status);
    // Progress counts finished chunks: this 60 s movie has two, giving 0.5 and then 1.0.
    EXPECT_EQ(statuses, (std::vector<Status>{Status::queued(), Status::transcribing(0), Status::transcribing(0.5),
                                             Status::transcribing(1.0), Status::done(2)}));
    EXPECT_EQ(recognizer.openNow(), 0);
}

TEST_F(AutoCaptionsToolTest, NothingIsQueuedWhenOffOrWithoutTheModelOrForOtherObjects) {
    const QUrl m = movie("b.mov");
    bus.post(NotificationBus::recordingSaved, m); // captions off
    enableCaptions();
    model = Availability::no("The English speech model is not installed.");
    int ticks = 0;
    QObject::connect(tool.get(), &AutoCaptionsTool::authorizationChanged, [&] { ++ticks; });
    bus.post(NotificationBus::recordingSaved, m);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(tool->authorizationTick(), 1);
    model = Availability::yes();
    bus.post(NotificationBus::recordingSaved, QStringLiteral("not a url"));
    bus.post(NotificationBus::recordingSaved);
    // Nothing can be awaited when nothing should happen, so the loop simply runs for 200 ms to
    // give a wrongly queued job the chance to appear.
    processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(tool->jobs().statuses().isEmpty());
    EXPECT_EQ(recognizer.opened(), 0);
}

TEST_F(AutoCaptionsToolTest, JobsRunOneAtATimeAndAreNeverQueuedTwice) {
    const QUrl first = movie("1.mov", 120);
    const QUrl second = movie("2.mov", 10);
    // The script is used up chunk by chunk across jobs. The 120 s movie takes the first three
    // entries and the 10 s movie the fourth, so a job run twice or out of order would put the
    // words in the wrong place.
    recognizer.script({{{"one", 1, 1}}, {}, {}, {{"two", 1, 1}}});
    tool->jobs().enqueue(first, std::nullopt);
    tool->jobs().enqueue(second, std::nullopt);
    tool->jobs().enqueue(second, std::nullopt);
    tool->jobs().enqueue(first, std::nullopt);
    EXPECT_EQ(tool->jobs().status(second), Status::queued());
    ASSERT_TRUE(processEventsUntil([&] { return finished(second); }, kWaitMs));
    EXPECT_EQ(tool->jobs().status(first), Status::done(1));
    EXPECT_EQ(tool->jobs().status(second), Status::done(1));
    EXPECT_EQ(recognizer.opened(), 2);
    // A redo that finds no speech keeps the earlier file.
    const QString before = read(srtOf(second));
    // The script is used up, so this run hears nothing. A finished movie may be queued again, and
    // the wait relies on the new request having replaced the earlier done status.
    tool->jobs().enqueue(second, std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return finished(second); }, kWaitMs));
    EXPECT_EQ(tool->jobs().status(second), Status::noSpeech());
    EXPECT_EQ(read(srtOf(second)), before);
}

TEST_F(AutoCaptionsToolTest, FailuresAreWorded) {
    const QString path = dir.filePath("mute.mov");
    // Registered by hand because movie() gives every file readable audio; here reading it fails
    // with noAudio.
    audio.add(path.toStdString(), {{}, 0, std::nullopt, MovieAudioFailure{MovieAudioFailure::Kind::noAudio, {}}});
    const QUrl mute = QUrl::fromLocalFile(path);
    tool->jobs().enqueue(mute, std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return finished(mute); }, kWaitMs));
    EXPECT_EQ(tool->jobs().status(mute),
              Status::failed("This recording has no audio. Turn on the microphone or system audio for the next one."));
    // A folder that cannot be written: the job fails with the reason.
    QDir(dir.path()).mkdir("locked");
    // The movie has to be created before the folder loses its write permission. That permission is
    // given back after the job so that the temporary directory can be removed.
    const QUrl locked = movie("locked/c.mov", 5);
    ::chmod(dir.filePath("locked").toLocal8Bit().constData(), 0500);
    recognizer.script({{{"word", 0, 1}}});
    tool->jobs().enqueue(locked, std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return finished(locked); }, kWaitMs));
    ::chmod(dir.filePath("locked").toLocal8Bit().constData(), 0700);
    // Root may write despite the folder's mode, so the failure can be expected only of other
    // users.
    if (::geteuid() != 0) {
        EXPECT_EQ(tool->jobs().status(locked)->kind, Status::Kind::failed);
        EXPECT_THAT(tool->jobs().status(locked)->message.toStdString(), HasSubstr("could not be saved"));
    }
}

TEST_F(AutoCaptionsToolTest, RenameAndTrashDuringAJob) {
    const QUrl m = movie("old.mov", 120);
    const QUrl renamed = QUrl::fromLocalFile(dir.filePath("new.mov"));
    // Atomic because the test thread changes it while the recogniser's callback reads it on the
    // job's thread. While it is true the job stays at progress 0, which makes the rename land in
    // mid-job.
    std::atomic<bool> hold{true};
    recognizer.onFeed([&](std::size_t) {
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    recognizer.script({{{"kept", 1, 1}}});
    tool->jobs().enqueue(m, std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return tool->jobs().status(m) == Status::transcribing(0); }, kWaitMs));
    // The file moves first and the queue is told afterwards. Status and captions must both follow
    // to the new name, leaving nothing under the old one.
    QFile::rename(m.toLocalFile(), renamed.toLocalFile());
    tool->jobs().movieRenamed(m, renamed);
    hold = false;
    ASSERT_TRUE(processEventsUntil([&] { return finished(renamed); }, kWaitMs));
    EXPECT_FALSE(tool->jobs().status(m));
    EXPECT_TRUE(QFile::exists(srtOf(renamed)));
    EXPECT_FALSE(QFile::exists(srtOf(m)));

    // Trashed while it runs: no file, no status.
    hold = true;
    const QUrl gone = movie("gone.mov", 120);
    recognizer.script({{{"lost", 1, 1}}});
    tool->jobs().enqueue(gone, std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return tool->jobs().status(gone) == Status::transcribing(0); }, kWaitMs));
    tool->jobs().movieTrashed(gone);
    hold = false;
    // Waits for the queue to go idle, since a trashed movie has no status to wait for.
    ASSERT_TRUE(processEventsUntil([&] { return !tool->jobs().running(); }, kWaitMs));
    EXPECT_FALSE(tool->jobs().status(gone));
    EXPECT_FALSE(QFile::exists(srtOf(gone)));
}

TEST_F(AutoCaptionsToolTest, QuittingStopsTheJobWithinASecondAndKeepsTheOldSrt) {
    const QUrl m = movie("long.mov", 3600);
    QFile old(srtOf(m));
    old.open(QIODevice::WriteOnly);
    old.write("1\n00:00:00,000 --> 00:00:01,000\nold\n");
    old.close();
    std::atomic<bool> feeding{false};
    recognizer.onFeed([&](std::size_t) {
        feeding = true;
        // Slows every feed a little, so the hour of audio is still being worked through when the
        // tool is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    tool->jobs().enqueue(m, std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return feeding.load(); }, kWaitMs));
    const auto started = std::chrono::steady_clock::now();
    // The callback refers to a local variable of this test, so the thread has to be joined here,
    // before the function returns. The earlier captions must survive, as the interrupted job has
    // no complete result to replace them with.
    tool.reset(); // stops and joins
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(read(AutoCaptionsTool::captionFile(m)), "1\n00:00:00,000 --> 00:00:01,000\nold\n");
    EXPECT_EQ(recognizer.openNow(), 0);
}

TEST_F(AutoCaptionsToolTest, ExportsBurnInOnlyWithCaptionsBurnInAndCues) {
    const QUrl m = movie("e.mov");
    EXPECT_EQ(tool->burnInRenderer(m), nullptr); // all off
    enableCaptions(true);
    EXPECT_EQ(tool->burnInRenderer(m), nullptr); // no .srt
    QFile srt(srtOf(m));
    srt.open(QIODevice::WriteOnly);
    // Starts with a byte order mark and uses CRLF line ends; both must be accepted, and the second
    // cue with its unreadable time dropped. The literal is split after the mark because a hex
    // escape would otherwise take the following "1" as another digit.
    srt.write("\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n\r\n2\r\ninf --> 1\r\nbad\r\n");
    srt.close();
    tool->settings.update([](AutoCaptionsSettings& s) { s.style = CaptionStyle::bold; });
    const std::shared_ptr<CaptionOverlayRenderer> renderer = tool->burnInRenderer(m);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->style(), CaptionStyle::bold);
    EXPECT_EQ(renderer->track().cues(), (std::vector<SRTCue>{{1, 2, "Hi"}}));
    // Burn-in is still on and the .srt still there, so this shows that switching captions off is
    // enough to stop it.
    tool->settings.update([](AutoCaptionsSettings& s) { s.enabled = false; });
    EXPECT_EQ(tool->burnInRenderer(m), nullptr);
}

TEST_F(AutoCaptionsToolTest, AnSrtThatIsAFifoOrHugeGivesNoCuesAtOnce) {
    const QUrl fifo = movie("fifo.mov");
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here, so a plain open would hang the caller.
    ASSERT_EQ(::mkfifo(srtOf(fifo).toLocal8Bit().constData(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(AutoCaptionsTool::sidecarCues(fifo).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    const QUrl huge = movie("huge.mov");
    QFile big(srtOf(huge));
    big.open(QIODevice::WriteOnly);
    // Begins with a valid cue and is then stretched to one byte over the limit, so only the size
    // can explain the empty result.
    big.write("1\n00:00:00,000 --> 00:00:01,000\nx\n\n");
    big.resize(AutoCaptionsTool::kLargestCaptionFile + 1);
    big.close();
    EXPECT_TRUE(AutoCaptionsTool::sidecarCues(huge).empty());
}

TEST_F(AutoCaptionsToolTest, RevealsTheSrtAndListsInstalledLanguages) {
    const QUrl m = movie("r.mov");
    // No captions were written for this movie, so the call succeeds and passes on the path without
    // the file being there.
    EXPECT_TRUE(tool->revealCaptionFile(m));
    ASSERT_EQ(opener.revealed().size(), 1u);
    EXPECT_EQ(opener.revealed()[0], QStringList{dir.filePath("r.srt")});
    ASSERT_EQ(tool->languages().size(), 1u);
    EXPECT_EQ(tool->languages()[0].id, "en-US");
    EXPECT_EQ(tool->languages()[0].name, "English (United States)");
}

TEST_F(AutoCaptionsToolTest, BadStoredSettingsLoadAsDefaultsAndAreNotWrittenBack) {
    for (const char* stored : {R"({"enabled":true,"style":"neon"})", R"({"enabled":true,"localeID":42})"}) {
        // The old tool must go first: makeTool() builds the new one before the assignment would
        // destroy the old, and two tools would share the defaults.
        tool.reset();
        defaults->setData("tool.auto-captions", stored);
        makeTool();
        // One bad field discards the whole record, including the valid "enabled":true, and the
        // stored text stays exactly as it was until a setting is changed.
        EXPECT_EQ(tool->settings.value(), AutoCaptionsSettings{}) << stored;
        EXPECT_EQ(defaults->getData("tool.auto-captions"), std::optional<std::string>(stored));
    }
    // Choosing "same as this computer" stores null.
    tool->settings.update([](AutoCaptionsSettings& s) { s.localeID = "en-US"; });
    tool->settings.update([](AutoCaptionsSettings& s) { s.localeID.reset(); });
    EXPECT_THAT(*defaults->getData("tool.auto-captions"), HasSubstr("\"localeID\":null"));
}

} // namespace
} // namespace tocka
