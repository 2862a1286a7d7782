/*
 * Takes the recorder controller through whole recordings with fake screen, audio and screens, a
 * manual clock and real files in a temporary folder. The fixture's callbacks record what the
 * controller does, and hold back the area pick and the countdown until the test completes them. A
 * typical test starts with `toggle` or `begin`, waits for the recording state, pushes a frame,
 * moves the clock, stops, and waits for idle before it reads the results. Those steps depend on
 * their order: a recording without a frame saves nothing, and the clock's advance gives the movie
 * its duration. Failures to start, write errors, moved folders and quitting are covered as well.
 */
#include "app/recorder/recorder_controller.h"

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>

#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/prefs/prefs_store.h"
#include "app/shell/notification_bus.h"
#include "app/stats/stats_store.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_screen_capture.h"
#include "platform/fake/fake_screens.h"
#include "tests/app/event_loop.h"
#include "tests/app/recorder/movie_reader.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;
using State = RecorderController::State;

// An upper limit in milliseconds, not a delay: a wait returns once its condition holds.
constexpr int kWaitMs = 120'000;

// Keeps bytes in a file and refuses everything after `budget` bytes, as a full disk would.
class BudgetSink final : public MovieByteSink {
public:
    // Members are initialised in the order they are declared, so `path_` already holds the moved
    // string when `out_` opens it.
    BudgetSink(std::string path, std::size_t budget) : path_(std::move(path)), out_(path_, std::ios::binary), budget_(budget) {}
    bool write(const std::uint8_t* data, std::size_t size) override {
        // A write that does not fit is refused whole, and so is everything after it. With a budget
        // of 400,000 and 399,990 bytes written, a block of 20 fails, and a later block of 5 fails
        // too although it would fit.
        if (failed_ || written_ + size > budget_) {
            failed_ = true;
            return false;
        }
        out_.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        written_ += size;
        return true;
    }
    // An empty string means no error.
    std::string error() const override { return failed_ ? "No space left on device" : ""; }
    bool cutBack(std::uint64_t size) override {
        // Bytes still in the stream's buffer have to reach the file before it is resized, or they
        // would be written after the cut.
        out_.flush();
        std::error_code ec;
        fs::resize_file(path_, size, ec);
        return !ec;
    }
    // Closing flushes the last bytes; the returned path tells the caller where the movie is.
    std::string finish() override {
        out_.close();
        return path_;
    }
    void discard() override {}

private:
    std::string path_;
    std::ofstream out_;
    std::size_t budget_;
    std::size_t written_ = 0;
    bool failed_ = false;
};

// Makes a picture of random pixels, which hardly compress, so a movie of them grows quickly. The
// same seed gives the same picture, and a new seed makes the frame differ from the one before.
QImage noise(int width, int height, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // The top byte is set to 0xFF, as the RGB32 format expects, and the random bits fill the
        // three colours.
        for (int x = 0; x < width; ++x) line[x] = random() | 0xFF000000u;
    }
    return image;
}

// Each test gets its own folder, stores, bus and controller. The members below `controller_` are
// the record of what it did, filled by the callbacks from `services` and by the bus observer.
class RecorderControllerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_shared<DefaultsStore>(path("config/defaults.json"), 3600);
        prefs_ = std::make_unique<PrefsStore>(defaults_, 60'000);
        stats_ = std::make_unique<StatsStore>(path("stats.json"), clock_);
        // The recording folder is named but not created; starting a recording makes it. With the
        // countdown off, `toggle` leads straight to the start, and with system audio off the movie
        // has no track for it.
        editPrefs([&](Prefs& p) {
            p.recordingFolder = path("Movies/tocka").string();
            p.countdown = false;
            p.recordSystemAudio = false;
            p.recordingFPS = 30;
        });
        screen_.setDesktop(QImage(1440, 900, QImage::Format_RGB32));
        for (const char* name : {NotificationBus::recordingWillStart, NotificationBus::recordingStarted,
                                 NotificationBus::recordingEnded, NotificationBus::recordingSaved}) {
            // Names are kept in the order they arrive, so a test can compare the whole sequence at
            // once.
            bus_.observe(QString::fromUtf8(name), &context_, [this](const BusNotification& n) {
                posted_ << n.name;
                // The sidecar is looked for while the notification is being delivered. A check
                // after the recording could not tell whether the log was already there when
                // observers were told of the movie.
                if (n.name == QLatin1String(NotificationBus::recordingSaved)) {
                    savedObject_ = n.object.toUrl();
                    sidecarAtSave_ = fs::exists(RecordingEventLog::sidecarPath(savedObject_.toLocalFile().toStdString()));
                }
            });
        }
        controller_ = std::make_unique<RecorderController>(services());
    }

    fs::path path(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }

    // Preferences are replaced as a whole: take a copy, change it, set it back.
    void editPrefs(const std::function<void(Prefs&)>& edit) {
        Prefs p = prefs_->prefs();
        edit(p);
        prefs_->setPrefs(p);
    }

    // Collects pointers to the fixture's fakes and callbacks that write to its members.
    // `sinkFactory_` is copied at the call, so a test that sets one has to build a new controller
    // afterwards.
    RecorderController::Services services() {
        RecorderController::Services s;
        s.prefs = prefs_.get();
        s.capture = &screen_;
        s.audio = &audio_;
        s.makeSink = sinkFactory_;
        s.screens = &screens_;
        // Reads the member anew at each call, so a test moves the pointer by assigning `pointer_`.
        s.pointer = [this] { return pointer_; };
        s.stats = stats_.get();
        s.bus = &bus_;
        s.reloadLibrary = [this] { ++reloads_; };
        s.setOwnRecordingActive = [this](bool on) { ownRecording_ = on; };
        s.setOwnMicrophoneActive = [this](bool on) { ownMicrophone_ = on; };
        s.showPreview = [this](const QString& movie) { previews_ << movie; };
        s.showAlert = [this](const RecorderController::Alert& alert) { alerts_.push_back(alert); };
        // Keeps the callback instead of answering, which leaves the controller in its selecting
        // state until the test calls `pendingPick_` with a target, or with nothing to cancel.
        s.pickArea = [this](std::function<void(std::optional<RecorderController::Target>)> done) {
            pendingPick_ = std::move(done);
        };
        // Held back in the same way: the countdown lasts until the test calls `pendingCountdown_`.
        s.countdown = [this](const RecorderController::Target& target, std::function<void()> done) {
            countdownTarget_ = target;
            pendingCountdown_ = std::move(done);
        };
        s.clock = &clock_;
        return s;
    }

    // Runs the event loop until the state is reached and returns false if the time runs out, so
    // callers wrap it in an assertion.
    bool waitFor(State state) {
        return processEventsUntil([&] { return controller_->state() == state; }, kWaitMs);
    }

    // A failed assertion leaves this helper but not the test that called it.
    void pushFrame(double time, unsigned seed = 1) { ASSERT_TRUE(screen_.pushFrame(noise(400, 300, seed), time)); }

    QTemporaryDir dir_;
    // Time moves when a test moves it. Recordings here mostly begin at 1000, so a stop at 1002
    // makes a duration of 2 seconds.
    ManualClock clock_{1000.0};
    std::shared_ptr<DefaultsStore> defaults_;
    std::unique_ptr<PrefsStore> prefs_;
    std::unique_ptr<StatsStore> stats_;
    FakeScreenCapture screen_;
    FakeAudioCapture audio_;
    FakeScreens screens_;
    NotificationBus bus_;
    QObject context_;
    ScreenRecorder::SinkFactory sinkFactory_;
    // Empty means that the pointer's position is not known.
    std::optional<QPointF> pointer_;
    // Declared after the stores and fakes it points to, so it is destroyed before them.
    std::unique_ptr<RecorderController> controller_;

    QStringList posted_;
    QUrl savedObject_;
    bool sidecarAtSave_ = false;
    int reloads_ = 0;
    bool ownRecording_ = false;
    bool ownMicrophone_ = false;
    QStringList previews_;
    std::vector<RecorderController::Alert> alerts_;
    std::function<void(std::optional<RecorderController::Target>)> pendingPick_;
    std::function<void()> pendingCountdown_;
    std::optional<RecorderController::Target> countdownTarget_;
};

// The notifications of a recording that ends with a saved movie, in order. One that fails to start
// lacks `started` and `saved`; one that captured nothing lacks `saved`.
const QStringList kWholeRoad{"tocka.recording.willStart", "tocka.recording.started", "tocka.recording.ended",
                             "tocka.recording.saved"};

TEST_F(RecorderControllerTest, AreaRecordingLogsClicksAndSavesMovieLogStatsAndLibrary) {
    screens_.setScreens({ScreenInfo{QStringLiteral("left"), QRect(0, 0, 1440, 900)},
                         ScreenInfo{QStringLiteral("right"), QRect(1440, 0, 1920, 1080)}});
    // Wide enough for both screens: 1440 + 1920 = 3360.
    screen_.setDesktop(QImage(3360, 1080, QImage::Format_RGB32));
    controller_->recordArea();
    EXPECT_EQ(controller_->state(), State::selecting);
    controller_->toggle(); // a pick in progress is not interrupted
    EXPECT_EQ(controller_->state(), State::selecting);
    ASSERT_TRUE(pendingPick_);
    // Plays the user's drag. The area is given relative to its own screen, not to the desktop.
    pendingPick_(RecorderController::Target{screens_.screens()[1], QRect(100, 100, 400, 300)});
    ASSERT_TRUE(waitFor(State::recording));
    EXPECT_TRUE(ownRecording_);
    // The screen's corner is added to the area: 1440 + 100 = 1540 across and 0 + 100 = 100 down.
    EXPECT_EQ(screen_.lastRequest().area, QRect(1540, 100, 400, 300));
    EXPECT_EQ(screen_.lastRequest().output, QStringLiteral("right"));

    // Before the first frame nothing is logged.
    controller_->logClick({1640, 250}, MouseButton::left);
    // The area's top-left corner, so the first cursor sample is expected at (0, 0).
    pointer_ = QPointF(1540, 100);
    pushFrame(1000.0);
    ASSERT_TRUE(processEventsUntil([&] { return !controller_->currentLog().cursor.empty(); }, kWaitMs));
    // Half a second after the first frame, which becomes the time of the clicks below.
    clock_.setUptime(1000.5);
    // The area covers x 1540 up to but not including 1940, and y 100 up to but not including 400.
    // The first press is logged at (1640 - 1540) / 400 = 0.25 and (250 - 100) / 300 = 0.5. The
    // edges are half open, so a press at x 1940 or y 400 falls outside.
    const struct {
        DesktopPoint at;
        MouseButton button;
    } presses[] = {
        {{1640, 250}, MouseButton::left},   // inside: (0.25, 0.5)
        {{1540, 100}, MouseButton::right},  // the top-left corner belongs to the area
        {{1940, 250}, MouseButton::left},   // the right edge does not
        {{1000, 250}, MouseButton::left},   // another screen's point
        {{1640, 400}, MouseButton::other},  // the bottom edge does not either
    };
    for (const auto& press : presses) controller_->logClick(press.at, press.button);
    pointer_ = QPointF(3000, -50); // off the area: logged on its edges
    // Cursor positions are clamped where clicks are dropped: x 3000 becomes 1 and y -50 becomes 0.
    // The wait lets a sample be taken after the pointer moved.
    EXPECT_TRUE(processEventsUntil([&] { return controller_->currentLog().cursor.back().x == 1; }, kWaitMs));
    EXPECT_GT(controller_->elapsed(), 0);
    pushFrame(1001.0, 2);
    // The stop comes a second after the last frame, and the duration runs to the stop: 1002 - 1000
    // = 2.
    clock_.setUptime(1002.0);
    controller_->toggle();
    EXPECT_EQ(controller_->state(), State::finishing);
    controller_->toggle(); // a finish in progress is not interrupted
    ASSERT_TRUE(waitFor(State::idle));

    EXPECT_TRUE(alerts_.empty());
    // Exact equality also rules out a notification posted twice.
    EXPECT_EQ(posted_, kWholeRoad);
    EXPECT_TRUE(sidecarAtSave_);
    const QString movie = controller_->outputPath();
    EXPECT_TRUE(movie.startsWith(QString::fromStdString(path("Movies/tocka/tocka ").string())));
    EXPECT_TRUE(movie.endsWith(QStringLiteral(".mov")));
    EXPECT_TRUE(fs::file_size(movie.toStdString()) > 0);
    EXPECT_EQ(savedObject_, QUrl::fromLocalFile(movie));
    EXPECT_EQ(previews_, QStringList{movie});
    EXPECT_EQ(reloads_, 1);

    // The values expected below differ from the zeros passed here, so they have to come from the
    // sidecar.
    const RecordingEventLog log = RecordingEventLog::loadSidecar(movie.toStdString(), 0, 0, 0);
    EXPECT_EQ(log.width, 400);
    EXPECT_EQ(log.height, 300);
    EXPECT_NEAR(log.duration, 2.0, 1e-6);
    // Two of the five presses lie inside the area. The press made before the first frame is
    // missing as well.
    EXPECT_EQ(log.clicks, (std::vector<ClickSample>{{0.5, 0.25, 0.5, MouseButton::left}, {0.5, 0, 0, MouseButton::right}}));
    ASSERT_GE(log.cursor.size(), 2u);
    EXPECT_EQ(log.cursor.front(), (CursorSample{0, 0, 0}));
    EXPECT_EQ(log.cursor.back().x, 1);
    EXPECT_EQ(log.cursor.back().y, 0);
    // No sample may lie beyond the end of the movie.
    for (const CursorSample& sample : log.cursor) EXPECT_LE(sample.t, log.duration);

    EXPECT_EQ(stats_->data().recordingsCount, 1);
    EXPECT_NEAR(stats_->data().recordingSeconds, 2.0, 1e-6);
    // The flag raised when recording began must be lowered again.
    EXPECT_FALSE(ownRecording_);
    EXPECT_EQ(controller_->elapsed(), 0);
}

// Screens at 2x, as Qt reports them: frames in points, each screen's corner where its device
// pixels put it. The area the user dragged is read in device pixels, a press the tap reports in
// device pixels and a pointer in points land at the same place of the movie.
TEST_F(RecorderControllerTest, AtTwiceTheScaleTheAreaIsReadInDevicePixels) {
    // 1280 by 800 points at scale 2 are 2560 by 1600 device pixels.
    const ScreenInfo main{QStringLiteral("main"), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770), 2};
    const ScreenInfo side{QStringLiteral("side"), QRect(2560, 0, 960, 540), {}, 2};
    // The side screen's corner is at 2560, the width of the main screen in device pixels, while
    // its size of 960 by 540 is in points.
    screens_.setScreens({main, side});
    // The desktop is in device pixels: 2560 + 960 * 2 = 4480 wide, and as high as the main
    // screen's 1600.
    screen_.setDesktop(QImage(4480, 1600, QImage::Format_RGB32));
    struct Case {
        const char* what;
        ScreenInfo screen;
        std::optional<QRect> area; // the screen's own points
        QRect pixels;              // what the capture must read
        QRectF frame;              // the captured rectangle in points of the desktop
    };
    // The third case shows both rules. In pixels the offset is doubled and then added to the
    // corner: 2560 + 100 * 2 = 2760 across and 200 down, with a size of 800 by 600. In points the
    // offset is added as it is: 2560 + 100 = 2660 across and 100 down, with the size unchanged.
    for (const Case& c : {Case{"a dragged area", main, QRect(300, 150, 800, 600), QRect(600, 300, 1600, 1200),
                               QRectF(300, 150, 800, 600)},
                          Case{"the whole screen", main, std::nullopt, QRect(0, 0, 2560, 1600), QRectF(0, 0, 1280, 800)},
                          Case{"an area of the second screen", side, QRect(100, 100, 400, 300),
                               QRect(2760, 200, 800, 600), QRectF(2660, 100, 400, 300)}}) {
        SCOPED_TRACE(c.what);
        controller_->begin(RecorderController::Target{c.screen, c.area});
        ASSERT_TRUE(waitFor(State::recording));
        EXPECT_EQ(screen_.lastRequest().area, c.pixels);
        EXPECT_EQ(screen_.lastRequest().output, c.screen.name);
        const CaptureGeometry::Rect frame = controller_->captureFrame();
        EXPECT_EQ(QRectF(frame.x, frame.y, frame.width, frame.height), c.frame);
        // The log takes its size from the pixels read, not from the area in points.
        EXPECT_EQ(controller_->currentLog().width, c.pixels.width());
        EXPECT_EQ(controller_->currentLog().height, c.pixels.height());

        pushFrame(clock_.uptime());
        // The middle of the area: the tap's device pixels and the pointer's points.
        const QPointF middle = c.frame.center();
        pointer_ = middle;
        // Worked out by hand because `QRect::center` rounds down on whole pixels: for x 600 and
        // width 1600 it gives 1399, not 1400, and the click would land at 0.499375.
        const QPoint pixel = c.pixels.topLeft() + QPoint(c.pixels.width() / 2, c.pixels.height() / 2);
        controller_->logClick({double(pixel.x()), double(pixel.y())}, MouseButton::left);
        ASSERT_TRUE(processEventsUntil([&] { return !controller_->currentLog().cursor.empty(); }, kWaitMs));
        const RecordingEventLog log = controller_->currentLog();
        ASSERT_EQ(log.clicks.size(), 1u);
        // In the first case the press is at (1400 - 600) / 1600 and the pointer at (700 - 300) /
        // 800, and both come to 0.5.
        EXPECT_NEAR(log.clicks[0].x, 0.5, 1e-9);
        EXPECT_NEAR(log.clicks[0].y, 0.5, 1e-9);
        EXPECT_NEAR(log.cursor.back().x, 0.5, 1e-9);
        EXPECT_NEAR(log.cursor.back().y, 0.5, 1e-9);

        clock_.setUptime(clock_.uptime() + 1);
        controller_->stop();
        ASSERT_TRUE(waitFor(State::idle));
        // Forgotten between cases, so that the next recording's first cursor sample cannot come
        // from this one's position.
        pointer_.reset();
    }
}

// The set of windows to leave out is kept and handed to the capture when it starts and on every
// refresh while it runs; X11 reads the root window's pixels, so the movie still shows them.
TEST_F(RecorderControllerTest, ExcludedWindowsReachTheCaptureAtStartAndOnRefresh) {
    // The addresses are compared, not the contents: both functions must give access to one and the
    // same set.
    std::set<quint64>& excluded = RecorderController::excludedWindowNumbers();
    EXPECT_EQ(&excluded, &captureExcludedWindowNumbers());
    excluded = {0x2a00007};
    controller_->refreshExclusions(); // nothing runs: nothing to refresh
    EXPECT_TRUE(controller_->appliedExclusions().empty());

    controller_->begin(RecorderController::Target{screens_.screens().first(), std::nullopt});
    ASSERT_TRUE(waitFor(State::recording));
    // The applied numbers come out in ascending order, as a set keeps them, so 0x1e00003 goes
    // before 0x2a00007 below although it was added later.
    EXPECT_EQ(controller_->appliedExclusions(), std::vector<quint64>{0x2a00007});
    excluded.insert(0x1e00003);
    EXPECT_EQ(controller_->appliedExclusions(), std::vector<quint64>{0x2a00007}); // until refreshed
    controller_->refreshExclusions();
    EXPECT_EQ(controller_->appliedExclusions(), (std::vector<quint64>{0x1e00003, 0x2a00007}));
    excluded.erase(0x2a00007);
    controller_->refreshExclusions();
    EXPECT_EQ(controller_->appliedExclusions(), std::vector<quint64>{0x1e00003});

    pushFrame(clock_.uptime());
    clock_.setUptime(clock_.uptime() + 1);
    controller_->stop();
    ASSERT_TRUE(waitFor(State::idle));
    // The applied list belongs to the running recording and is emptied when it ends; a refresh
    // while idle must not fill it again.
    EXPECT_TRUE(controller_->appliedExclusions().empty());
    controller_->refreshExclusions();
    EXPECT_TRUE(controller_->appliedExclusions().empty());
    EXPECT_EQ(excluded, std::set<quint64>{0x1e00003}); // the set is the tools', never emptied by a recording
    // The set is shared beyond this fixture, so what is left in it would reach later tests.
    excluded.clear();
}

TEST_F(RecorderControllerTest, ToggleRecordsTheScreenUnderThePointerAfterTheCountdown) {
    editPrefs([](Prefs& p) { p.countdown = true; });
    screens_.setScreens({ScreenInfo{QStringLiteral("main"), QRect(0, 0, 1440, 900)},
                         ScreenInfo{QStringLiteral("side"), QRect(1440, 0, 800, 600)}});
    screen_.setDesktop(QImage(2240, 900, QImage::Format_RGB32));
    struct Case {
        const char* name;
        std::optional<QPointF> pointer;
        QString screen;
    };
    // The side screen covers x 1440 to 2239, so a pointer at 1500 is on it. With the pointer off
    // all screens, or unknown, the first screen is taken.
    for (const Case& c : {Case{"pointer on the side screen", QPointF(1500, 10), "side"},
                          Case{"pointer on no screen", QPointF(5000, 5000), "main"},
                          Case{"pointer unknown", std::nullopt, "main"}}) {
        SCOPED_TRACE(c.name);
        pointer_ = c.pointer;
        // Drops the callback of the previous case, so a countdown that was not asked for cannot be
        // finished by an old one.
        pendingCountdown_ = nullptr;
        controller_->toggle();
        ASSERT_EQ(controller_->state(), State::countingDown);
        ASSERT_TRUE(countdownTarget_);
        EXPECT_EQ(countdownTarget_->screen.name, c.screen);
        EXPECT_EQ(countdownTarget_->area, std::nullopt);
        controller_->toggle(); // a countdown is not interrupted
        // `stop` has no effect during a countdown either; the recording still follows.
        controller_->stop();
        EXPECT_EQ(controller_->state(), State::countingDown);
        // Plays the end of the countdown, which lets the controller go on to record.
        pendingCountdown_();
        ASSERT_TRUE(waitFor(State::recording));
        // The clock runs on from case to case, so the frame takes the current time and not a fixed
        // one.
        pushFrame(clock_.uptime());
        clock_.advance(1);
        controller_->toggle();
        ASSERT_TRUE(waitFor(State::idle));
    }
    EXPECT_EQ(stats_->data().recordingsCount, 3);
}

TEST_F(RecorderControllerTest, CancelledPickLeavesIdleAndPostsNothing) {
    controller_->recordArea();
    ASSERT_TRUE(pendingPick_);
    // No target means that the user cancelled the pick.
    pendingPick_(std::nullopt);
    EXPECT_EQ(controller_->state(), State::idle);
    // The condition is never true, so this simply runs the event loop for 50 ms and gives a late
    // notification the chance to show up.
    processEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(posted_.isEmpty());
    EXPECT_EQ(screen_.starts(), 0);
}

TEST_F(RecorderControllerTest, StartFailuresSayRecordingDidNotStartWithPathAndReason) {
    // A file where the folder should be.
    const fs::path blocker = path("blocked");
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // cases run.
    std::ofstream(blocker) << "x";
    const fs::path readOnly = path("readonly");
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write whatever the mode bits say, so the case that depends on them is left out for
    // root.
    const bool rootIgnoresModes = ::geteuid() == 0;

    // `arrange` breaks one thing for its case; `mustSay` lists the pieces of text the alert's
    // message has to contain.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList mustSay;
    };
    const std::vector<Case> cases = {
        {"file in the folder's place",
         [&] { editPrefs([&](Prefs& p) { p.recordingFolder = blocker.string(); }); },
         {QString::fromStdString(blocker.string())}},
        {"screen cannot be captured",
         [&] { screen_.setStartError(QStringLiteral("the X server refused the capture")); },
         {QStringLiteral("the X server refused the capture")}},
        {"no capture at all",
         [&] { screen_.setAvailability(Availability::no("no X server to capture")); },
         {QStringLiteral("no X server to capture")}},
    };
    std::vector<Case> all = cases;
    if (!rootIgnoresModes) {
        all.push_back({"folder that cannot be written",
                       [&] { editPrefs([&](Prefs& p) { p.recordingFolder = readOnly.string(); }); },
                       {QString::fromStdString(readOnly.string()), QStringLiteral("Permission denied")}});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        // Everything the cases may have broken is put right first, and `arrange` comes after it.
        // The other way round, the reset would undo the failure being tested.
        editPrefs([&](Prefs& p) { p.recordingFolder = path("Movies").string(); });
        screen_.setStartError({});
        screen_.setAvailability(Availability::yes());
        alerts_.clear();
        posted_.clear();
        c.arrange();
        controller_->toggle();
        // A failed start may be reported later than `toggle` returns, so the alert is waited for.
        ASSERT_TRUE(processEventsUntil([&] { return !alerts_.empty(); }, kWaitMs));
        EXPECT_EQ(controller_->state(), State::idle);
        ASSERT_EQ(alerts_.size(), 1u);
        EXPECT_EQ(alerts_[0].title, QStringLiteral("Recording did not start"));
        for (const QString& text : c.mustSay) EXPECT_TRUE(alerts_[0].message.contains(text)) << alerts_[0].message.toStdString();
        // Observers who were told that a recording will start are also told that it ended, even
        // though it never started.
        EXPECT_EQ(posted_, (QStringList{"tocka.recording.willStart", "tocka.recording.ended"}));
        EXPECT_FALSE(ownRecording_);
        EXPECT_EQ(stats_->data().recordingsCount, 0);
    }
    // Write permission is given back before the temporary folder is removed.
    fs::permissions(readOnly, fs::perms::owner_all);
    // Checked once after the loop, since no case may add to either.
    EXPECT_EQ(reloads_, 0);
    EXPECT_TRUE(previews_.isEmpty());
}

TEST_F(RecorderControllerTest, WriteErrorStopsEarlyAndKeepsTheMovie) {
    const std::string cut = path("cut.mov").string();
    // Ignores the path the controller proposes and writes to `cut`, so the test knows which file
    // to look at and which name the alert should give.
    sinkFactory_ = [cut](const std::string&) -> std::variant<std::unique_ptr<MovieByteSink>, std::string> {
        return std::unique_ptr<MovieByteSink>(std::make_unique<BudgetSink>(cut, 400'000));
    };
    // The controller from `SetUp` was given an empty factory, so a new one is built now that
    // `sinkFactory_` is set.
    controller_ = std::make_unique<RecorderController>(services());
    controller_->toggle();
    ASSERT_TRUE(waitFor(State::recording));
    // Frames of noise until the disk is "full": the recording stops by itself.
    double t = 1000.0;
    unsigned seed = 1;
    // The condition does the work as well: each time it is asked during the recording it pushes a
    // new frame, 1/30 second later than the last, until the budget is used up. No test code stops
    // the recording.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            // Frames are pushed during the recording alone; while the movie is being finished the
            // loop just waits.
            if (controller_->state() == State::recording) {
                screen_.pushFrame(noise(400, 300, seed++), t);
                t += 1.0 / 30;
                clock_.setUptime(t);
            }
            return controller_->state() == State::idle;
        },
        kWaitMs));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].title, QStringLiteral("Recording stopped early"));
    EXPECT_TRUE(alerts_[0].message.contains(QStringLiteral("No space left on device"))) << alerts_[0].message.toStdString();
    EXPECT_TRUE(alerts_[0].message.contains(QString::fromStdString(cut))) << alerts_[0].message.toStdString();
    EXPECT_TRUE(fs::file_size(cut) > 0);
    // What was written before the error counts as a recording: it gets its log, the full set of
    // notifications and a place in the statistics.
    EXPECT_TRUE(fs::exists(RecordingEventLog::sidecarPath(cut)));
    EXPECT_EQ(posted_, kWholeRoad);
    EXPECT_EQ(stats_->data().recordingsCount, 1);
}

TEST_F(RecorderControllerTest, NothingCapturedIsTitledStoppedEarlyAndSavesNothing) {
    controller_->toggle();
    ASSERT_TRUE(waitFor(State::recording));
    controller_->toggle(); // stopped before any frame arrived
    ASSERT_TRUE(waitFor(State::idle));
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].title, QStringLiteral("Recording stopped early"));
    EXPECT_EQ(alerts_[0].message, QStringLiteral("Nothing was captured. Try recording again."));
    // The recording did start, so `started` is there, but without a movie there is no `saved`.
    EXPECT_EQ(posted_, (QStringList{"tocka.recording.willStart", "tocka.recording.started", "tocka.recording.ended"}));
    EXPECT_EQ(stats_->data().recordingsCount, 0);
    EXPECT_TRUE(previews_.isEmpty());
}

TEST_F(RecorderControllerTest, StreamEndingByItselfSavesWhatWasRecorded) {
    controller_->toggle();
    ASSERT_TRUE(waitFor(State::recording));
    pushFrame(1000.0);
    // The clock has moved on before the stream ends, so the movie has a length.
    clock_.setUptime(1001.5);
    // The stream ends with a reason, yet this is handled like an ordinary stop: the movie is saved
    // and no alert is shown.
    screen_.endStream(QStringLiteral("the screen was unplugged"));
    ASSERT_TRUE(waitFor(State::idle));
    EXPECT_TRUE(alerts_.empty());
    EXPECT_EQ(posted_, kWholeRoad);
    EXPECT_EQ(previews_.size(), 1);
}

TEST_F(RecorderControllerTest, QuitDuringRecordingFinishesItFirst) {
    controller_->toggle();
    ASSERT_TRUE(waitFor(State::recording));
    pushFrame(1000.0);
    clock_.setUptime(1003.0);
    // Waits inside the call, up to the given limit, so the state and the files can be checked
    // directly afterwards.
    EXPECT_TRUE(controller_->finishBeforeQuit(kWaitMs));
    EXPECT_EQ(controller_->state(), State::idle);
    EXPECT_EQ(posted_, kWholeRoad);
    EXPECT_TRUE(fs::exists(RecordingEventLog::sidecarPath(controller_->outputPath().toStdString())));
    EXPECT_EQ(stats_->data().recordingsCount, 1);
    // From the first frame at 1000 to the clock's 1003.
    EXPECT_NEAR(stats_->data().recordingSeconds, 3.0, 1e-6);
    EXPECT_TRUE(previews_.isEmpty()); // the app is going away
    EXPECT_TRUE(controller_->finishBeforeQuit(kWaitMs)); // nothing left: at once
}

TEST_F(RecorderControllerTest, CameraBubbleFollowsTheRecordingsToken) {
    editPrefs([](Prefs& p) { p.cameraBubble = true; });
    std::optional<quint64> token;
    int hides = 0;
    // The handlers stand in for the bubble: one keeps the token it was shown with, the other
    // counts how often it was hidden.
    controller_->setCameraBubble([&](const RecorderController::Target&, quint64 t) { token = t; }, [&] { ++hides; });
    controller_->toggle();
    // The bubble is asked for inside `toggle`, before the recording state is reached.
    ASSERT_TRUE(token);
    EXPECT_TRUE(controller_->recordingTokenCurrent(*token));
    ASSERT_TRUE(waitFor(State::recording));
    pushFrame(1000.0);
    clock_.setUptime(1001.0);
    controller_->toggle();
    ASSERT_TRUE(waitFor(State::idle));
    // Exactly one hide for one recording.
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(controller_->recordingTokenCurrent(*token)); // a late camera shows nothing

    editPrefs([](Prefs& p) { p.cameraBubble = false; });
    // Cleared, so that a token seen below could only come from the second recording.
    token.reset();
    controller_->toggle();
    EXPECT_FALSE(token);
    ASSERT_TRUE(waitFor(State::recording));
    // No frame was pushed, so there is nothing to save. The call brings the recording to its end
    // while the locals that the bubble handlers refer to still exist.
    controller_->finishBeforeQuit(kWaitMs);
}

TEST_F(RecorderControllerTest, AMovieWhoseFolderChangedIsSavedOnceWhereItIsAndTheAlertSaysWhere) {
    const fs::path folder = path("Movies/tocka");
    const struct {
        const char* what;
        std::function<void()> change;
        fs::path savedIn;
        QString note;
    } cases[] = {
        {"renamed", [&] { fs::rename(folder, path("Movies/renamed")); }, path("Movies/renamed"),
         QStringLiteral("(the folder was renamed)")},
        {"removed", [&] { fs::remove_all(folder); }, folder,
         QStringLiteral("(the folder was removed during the recording and made again)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts without the folders of the previous case, whose movie would otherwise be counted
        // too.
        fs::remove_all(path("Movies"));
        alerts_.clear();
        controller_->toggle();
        ASSERT_TRUE(waitFor(State::recording));
        pushFrame(1000.0);
        // The start has made the folder, so there is something to rename or remove.
        ASSERT_TRUE(fs::exists(folder));
        // The folder changes while the movie in it is still being written.
        c.change();
        clock_.setUptime(1001.0);
        controller_->toggle();
        ASSERT_TRUE(waitFor(State::idle));

        const fs::path movie = controller_->outputPath().toStdString();
        EXPECT_EQ(movie.parent_path(), c.savedIn);
        EXPECT_GT(fs::file_size(movie), 0u);
        EXPECT_TRUE(fs::exists(RecordingEventLog::sidecarPath(movie.string()))) << "the log is not beside the movie";
        int movies = 0;
        for (const auto& entry : fs::recursive_directory_iterator(path("Movies")))
            movies += entry.path().extension() == ".mov" ? 1 : 0;
        // The whole tree is searched, so a second movie is found whether it lies in the old folder
        // or the new one.
        EXPECT_EQ(movies, 1) << "the movie was copied";
        // A renamed folder must not be made again under its old name, while a removed one must be
        // back.
        EXPECT_EQ(fs::exists(folder), c.savedIn == folder);
        EXPECT_EQ(savedObject_, QUrl::fromLocalFile(QString::fromStdString(movie.string())));
        ASSERT_EQ(alerts_.size(), 1u);
        EXPECT_EQ(alerts_[0].title, QStringLiteral("Recording saved"));
        EXPECT_EQ(alerts_[0].message,
                  QStringLiteral("Saved to %1 %2").arg(QString::fromStdString(c.savedIn.string()), c.note));
        // The next case pushes its frame at 1000 again, so the clock goes back to match.
        clock_.setUptime(1000.0);
    }
}

TEST_F(RecorderControllerTest, NoMicrophoneIsLoggedOnceAndTheMovieHasNoVoiceTrack) {
    editPrefs([](Prefs& p) { p.recordMicrophone = true; });
    const struct {
        const char* what;
        Availability microphone;
        int logged;
        int streams; // video, click sounds, and the voice when there is one
    } cases[] = {
        {"no microphone", Availability::no(QStringLiteral("No microphone")), 1, 2},
        {"a microphone", Availability::yes(), 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        audio_.setMicrophone(c.microphone);
        std::mutex lock;
        std::vector<std::string> lines;
        setLogSinkForTesting([&](std::string_view line) {
            std::lock_guard guard(lock);
            lines.emplace_back(line);
        });
        controller_->toggle();
        // The results are kept and not asserted yet: a failed assertion would leave the test with
        // the log sink still pointing at this round's `lock` and `lines`.
        const bool recording = waitFor(State::recording);
        if (recording) {
            pushFrame(1000.0);
            clock_.setUptime(1001.0);
            controller_->toggle();
        }
        const bool idle = waitFor(State::idle);
        // The sink is removed before the assertions and before the lines are read, so nothing is
        // added to them during the count.
        setLogSinkForTesting({});
        ASSERT_TRUE(recording && idle);
        // Counts this exact line; other log lines are allowed.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "tocka: no microphone found: the recording has no voice track"),
                  c.logged);
        EXPECT_TRUE(alerts_.empty());
        // The tracks are counted where the tools for reading a movie are present; the rest of the
        // case runs without them.
        if (MovieReader::toolsPresent())
            EXPECT_EQ(MovieReader::streams(controller_->outputPath()).size(), c.streams);
        // Back to the time of the fixed frame for the next round.
        clock_.setUptime(1000.0);
    }
}

} // namespace
} // namespace tocka
