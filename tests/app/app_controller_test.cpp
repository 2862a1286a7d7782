/*
 * Runs the application controller with real preference, sound, statistics and click services over
 * fake platform devices, and checks what reaches the other end. Apart from one pure ripple
 * calculation, the tests build a Rig, start the controller and then edit preferences through the
 * store or drive a fake. Most results are read from the pipeline's snapshot, which follows
 * preferences, front app, microphone, recorders and screens; the rest come from the store, the
 * recorded web requests or the files on disk. Calls made directly show their effect at once, while
 * hot keys, pointer events and web reports need the event loop to turn.
 */
#include "app/app_controller.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/event_loop.h"

#include "app/click/click_pipeline.h"
#include "app/click/click_reporter.h"
#include "app/click/context_monitor.h"
#include "app/click/ripple_overlay.h"
#include "app/click/trackpad_haptics.h"
#include "app/pet/pet_window_controller.h"
#include "app/prefs/prefs_store.h"
#include "app/shell/hot_key_center.h"
#include "app/shell/window_registry.h"
#include "app/sound/sound_engine.h"
#include "app/sound/sound_library.h"
#include "app/stats/stats_store.h"
#include "app/tools/tocka_tool.h"
#include "core/click/click_report_queue.h"
#include "core/foundation/defaults_store.h"
#include "core/net/api_client.h"
#include "core/prefs/prefs.h"
#include "platform/fake/fake_audio_output.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_haptic_device.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "platform/fake/fake_microphone_monitor.h"
#include "platform/fake/fake_pointer_events.h"
#include "platform/fake/fake_screens.h"

namespace tocka {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The running version handed to the controller. It has to differ from the "1.2" that the
// later-launch test stores, or moving the version up and leaving it alone would look the same.
constexpr const char* kVersion = "1.4.0";

AppInfo app(const char* id, const char* name) { return AppInfo{QString::fromUtf8(id), QString::fromUtf8(name), {}, 0}; }

// The web API as the reporter sees it: every request's path, answered 200.
class RecordingServer {
public:
    Transport transport() {
        return [this](const HTTPRequest& request) -> TransportResult {
            std::lock_guard guard(lock_);
            paths_.push_back(request.url.substr(request.url.find("/api/")) + " " + request.body);
            return HTTPResponse{200, "{}"};
        };
    }
    // Returns a copy made under the lock, so a test can search the list while further requests are
    // still being added.
    std::vector<std::string> requests() const {
        std::lock_guard guard(lock_);
        return paths_;
    }

private:
    // Mutable so that the const requests() can lock it too.
    mutable std::mutex lock_;
    std::vector<std::string> paths_;
};

// A tool that notes its start in a shared log.
class LoggingTool final : public TockaTool {
public:
    // One id fills all four parts of the tool's description, since the tests look at nothing but
    // the id and the order of starts. The log is held by reference and must outlive the tool.
    LoggingTool(const std::string& id, std::vector<std::string>& log) : TockaTool({id, id, id, id}), log_(log) {}
    void start() override { log_.push_back(id()); }
    QWidget* makeSettingsPane() override { return nullptr; }
    QList<QAction*> menuItems() override { return {}; }

private:
    std::vector<std::string>& log_;
};

// Every service of the controller, over the platform fakes. Tests script the fakes and the
// stored preferences before calling start().
struct Rig {
    // The stores, the reporter and the controller are made in the body, in order of need:
    // preferences sit on the defaults, the reporter on the preferences, and the controller on all
    // of them. By then every directly declared member already exists, so references to them can be
    // handed out.
    Rig() {
        defaults = std::make_shared<DefaultsStore>(root() / "config" / "defaults.json", 3600);
        prefsStore = std::make_unique<PrefsStore>(defaults, 60'000);
        reporter = std::make_unique<ClickReporter>(*prefsStore, std::make_shared<InMemoryClickReportStorage>(),
                                                   APIClient(*URL::parse("https://tocka.example"), server.transport()),
                                                   clock, 600'000);
        controller = std::make_unique<AppController>(AppController::Services{
            defaults, *prefsStore, library, engine, stats, overlay, context, haptics, *reporter, pipeline, tap,
            screens, PetWindowController::shared(), hotKeys, windows,
            [this] { return std::vector<TockaTool*>{&toolA, &toolB}; }, nullptr, kVersion});
    }
    // The controller goes first so that it can ask for no more reports; then the reporter gets
    // time to finish, while the server, clock and preferences it uses are still alive.
    ~Rig() {
        controller.reset();
        reporter->waitForIdle(5);
    }

    std::filesystem::path root() const { return std::filesystem::path(dir.path().toStdString()); }
    // Changes a copy and stores it whole, the same route a settings change takes. Before start()
    // this sets up stored preferences; afterwards it exercises the controller's live update.
    void editPrefs(const std::function<void(Prefs&)>& edit) {
        Prefs p = prefsStore->prefs();
        edit(p);
        prefsStore->setPrefs(std::move(p));
    }
    // Copies the current snapshot, so a value a test has taken does not change when the controller
    // publishes the next one.
    PipelineSnapshot snapshot() const { return *pipeline.snapshot(); }

    // Must stay the first member: the initialisers of library and stats call root(), which reads
    // this directory's path, and members are initialised in the order they are declared.
    QTemporaryDir dir;
    ManualClock clock{1000, 1'700'000'000.0};
    RecordingServer server;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<PrefsStore> prefsStore;
    SoundLibrary library{std::filesystem::path(TOCKA_TEST_SHARE_DIR) / "Sounds", root() / "CustomSounds"};
    SoundEngine engine{std::make_unique<FakeAudioOutput>(), 7, clock};
    StatsStore stats{root() / "stats.json", clock};
    FakeScreens screens;
    RippleOverlay overlay{screens, clock, [] { return true; }};
    FakeFrontAppWatcher apps;
    FakeMicrophoneMonitor microphone;
    ContextMonitor context{apps, microphone, 3600'000ms};
    FakeHapticDevice hapticDevice;
    TrackpadHaptics haptics{hapticDevice, clock, TrackpadHaptics::Mode::manual};
    std::unique_ptr<ClickReporter> reporter;
    NullClickOutputs outputs;
    // Work for the main thread goes through Qt's event loop, so a test that depends on it has to
    // process events before it looks at the result.
    QtMainExecutor main;
    ManualDelayedJobs hold;
    ClickPipeline pipeline{outputs, main, hold, clock};
    FakePointerEvents tap;
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys{grabber};
    WindowManager windows;
    // Declared before the two tools, which keep a reference to it.
    std::vector<std::string> toolStarts;
    LoggingTool toolA{"keyboard-sounds", toolStarts};
    LoggingTool toolB{"keep-awake", toolStarts};
    std::unique_ptr<AppController> controller;
};

// ---- The snapshot -------------------------------------------------------------------------

struct SnapshotCase {
    const char* name;
    std::function<void(Rig&)> arrange;         // fakes, before start
    std::function<void(Prefs&)> prefs;         // through the store, after start
    std::function<void(PipelineSnapshot&)> expect; // edits of the snapshot a default start gives
};

// Each case describes only its difference from a default start, yet the whole snapshot is
// compared, so a change that leaks into an unrelated field fails as well.
TEST(AppControllerSnapshot, IsBuiltFromPrefsContextAndScreens) {
    const std::vector<SnapshotCase> cases = {
        {"defaults", {}, {}, {}},
        {"preference fields copied",
         {},
         [](Prefs& p) {
             // The four volume and variation values differ from each other, so a copy into the
             // wrong field shows up, and all are exact in binary, so comparing with == is sound.
             p.pressVolume = 0.25;
             p.releaseVolume = 0.125;
             p.scrollVolume = 0.75;
             p.variation = 0.5;
             p.stereoPan = false;
             p.rightClickSound = false;
             p.doubleClickFlourish = false;
             p.longPressFlourish = false;
             p.scrollMomentum = false;
             p.scrollPointsPerTick = 12;
             p.rippleEnabled = false;
             p.ripple.size = 80;
             p.shortcuts = {RhythmShortcut{"S1", MouseButton::right, 3, 600, ShortcutAction::nextSound, true}};
         },
         [](PipelineSnapshot& s) {
             s.pressVolume = 0.25;
             s.releaseVolume = 0.125;
             s.scrollVolume = 0.75;
             s.variation = 0.5;
             s.stereoPan = false;
             s.rightClickSound = false;
             s.doubleFlourish = false;
             s.longPressFlourish = false;
             s.scrollMomentum = false;
             s.scrollPointsPerTick = 12;
             s.rippleEnabled = false;
             s.ripple.size = 80;
             s.shortcuts = {RhythmShortcut{"S1", MouseButton::right, 3, 600, ShortcutAction::nextSound, true}};
         }},
        {"front app with a name",
         [](Rig& r) { r.apps.activate(app("org.mozilla.firefox", "Firefox")); },
         {},
         [](PipelineSnapshot& s) { s.frontApp = PipelineSnapshot::FrontApp{"org.mozilla.firefox", "Firefox"}; }},
        {"front app without a name takes its id",
         [](Rig& r) { r.apps.activate(app("xterm", "")); },
         {},
         [](PipelineSnapshot& s) { s.frontApp = PipelineSnapshot::FrontApp{"xterm", "xterm"}; }},
        {"screens left of the primary widen the extent",
         [](Rig& r) {
             // The second screen covers x from -1280 up to 0 and the first from 0 up to 1920, so
             // the extent is -1280 to 1920. The upper edge is x plus width; QRect::right() would
             // give 1919.
             r.screens.setScreens({ScreenInfo{"DP-1", QRect(0, 0, 1920, 1080)},
                                   ScreenInfo{"HDMI-1", QRect(-1280, 0, 1280, 1024)}});
         },
         {},
         [](PipelineSnapshot& s) {
             s.desktopMinX = -1280;
             s.desktopMaxX = 1920;
         }},
        {"no screen", [](Rig& r) { r.screens.setScreens({}); }, {},
         [](PipelineSnapshot& s) {
             // With no screen to measure, the extent falls back to 0 to 1440 rather than to an
             // empty range, which would leave no width to place a click in.
             s.desktopMinX = 0;
             s.desktopMaxX = 1440;
         }},
        {"quiet rule of the front app",
         [](Rig& r) { r.apps.activate(app("xterm", "XTerm")); },
         [](Prefs& p) { p.quietRules = {QuietRule{"xterm", "XTerm", true, false}}; },
         [](PipelineSnapshot& s) {
             s.frontApp = PipelineSnapshot::FrontApp{"xterm", "XTerm"};
             // The first flag is sound, the second the ripple. This rule only mutes, so the ripple
             // stays on, unlike the master switch in the next case, which turns both off.
             s.decision = {false, true};
         }},
        {"switched off", {}, [](Prefs& p) { p.enabled = false; },
         [](PipelineSnapshot& s) {
             s.enabled = false;
             s.decision = {false, false};
         }},
        {"microphone in use is a call", [](Rig& r) { r.microphone.setInUse(true); }, {},
         [](PipelineSnapshot& s) { s.decision = {false, true}; }},
        {"no call while quiet on calls is off", [](Rig& r) { r.microphone.setInUse(true); },
         [](Prefs& p) { p.quietOnCalls = false; }, {}},
        {"own microphone use without a call app is no call",
         [](Rig& r) {
             // The device is busy just as in the call case above, but the use is declared as the
             // program's own, so the decision stays at its default.
             r.microphone.setInUse(true);
             r.context.setOwnMicrophoneActive(ContextMonitor::MicrophoneUser::recorder, true);
         },
         {}, {}},
        {"own microphone use with a call app running is a call",
         [](Rig& r) {
             r.microphone.setInUse(true);
             r.context.setOwnMicrophoneActive(ContextMonitor::MicrophoneUser::recorder, true);
             // Own use no longer explains the busy microphone once a call app is running, so sound
             // goes off again.
             r.apps.launch("us.zoom.Zoom");
         },
         {}, [](PipelineSnapshot& s) { s.decision = {false, true}; }},
    };

    for (const SnapshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for every case, so neither preferences nor fakes carry over to the next.
        Rig rig;
        if (c.arrange) c.arrange(rig);
        rig.controller->start();
        if (c.prefs) rig.editPrefs(c.prefs);

        PipelineSnapshot expected;
        // The sound set depends on the catalog on disk, so it is resolved here through the same
        // library the controller uses, with the default sound id and options.
        expected.sounds = rig.library.resolve("snap/flint", "match", "off");
        if (c.expect) c.expect(expected);
        EXPECT_EQ(rig.snapshot(), expected);
    }
}

TEST(AppControllerSnapshot, FollowsContextAndScreenChangesAfterStart) {
    Rig rig;
    rig.controller->start();
    rig.apps.activate(app("org.gnome.Nautilus", "Files"));
    EXPECT_EQ(rig.snapshot().frontApp, (PipelineSnapshot::FrontApp{"org.gnome.Nautilus", "Files"}));

    rig.screens.setScreens({ScreenInfo{"a", QRect(0, 0, 1440, 900)}, ScreenInfo{"b", QRect(1440, 0, 2560, 1440)}});
    // The second screen starts at 1440 and is 2560 wide: 1440 + 2560 = 4000.
    EXPECT_EQ(rig.snapshot().desktopMaxX, 4000);

    // Turning quiet on calls off stops the poll and clears the call.
    rig.microphone.setInUse(true);
    // Monitoring was already on when the fake microphone became busy. Switching the preference off
    // and on restarts it, and the restart has to read the microphone at once, as no events are
    // processed before the next check.
    rig.editPrefs([](Prefs& p) { p.quietOnCalls = false; });
    rig.editPrefs([](Prefs& p) { p.quietOnCalls = true; });
    EXPECT_FALSE(rig.snapshot().decision.sound);
    rig.editPrefs([](Prefs& p) { p.quietOnCalls = false; });
    EXPECT_FALSE(rig.context.microphoneMonitoring());
    EXPECT_FALSE(rig.context.state().microphoneInUse);
    EXPECT_TRUE(rig.snapshot().decision.sound);
}

// ---- Effective ripple ---------------------------------------------------------------------

TEST(AppControllerRipple, RecordingPresetKeepsTheUsersColours) {
    Prefs prefs;
    prefs.ripple = settings(RipplePreset::playful);
    prefs.ripple.leftColor = "#112233";
    prefs.ripple.rightColor = "#445566";
    prefs.ripple.otherColor = "#778899";

    RippleSettings expected = settings(RipplePreset::recording);
    expected.leftColor = "#112233";
    expected.rightColor = "#445566";
    expected.otherColor = "#778899";
    // If the two presets were equal apart from the colours, the checks below would pass whatever
    // effectiveRipple did.
    ASSERT_NE(expected, prefs.ripple);

    // The preset supplies everything but the three colours, and only when something records and
    // autoRecordingPreset is on; otherwise the user's ripple comes back untouched.
    EXPECT_EQ(AppController::effectiveRipple(prefs, true), expected);
    EXPECT_EQ(AppController::effectiveRipple(prefs, false), prefs.ripple);
    prefs.autoRecordingPreset = false;
    EXPECT_EQ(AppController::effectiveRipple(prefs, true), prefs.ripple);
}

TEST(AppControllerRipple, OwnRecordingAndKnownRecordersSwitchTheSnapshotsRipple) {
    Rig rig;
    rig.hapticDevice.setAttached({"pad"});
    rig.controller->start();
    rig.editPrefs([](Prefs& p) {
        p.hapticsEnabled = true;
        p.hapticsRecording = true;
    });
    // The haptics are in manual mode, so the test runs due work itself. Doing it here keeps pulses
    // caused by the setup out of the count taken below.
    rig.haptics.runDue();
    const RippleSettings user = rig.prefsStore->prefs().ripple;
    const RippleSettings recording = AppController::effectiveRipple(rig.prefsStore->prefs(), true);
    ASSERT_NE(user, recording);

    const int pulsesBefore = rig.hapticDevice.pulseCount();
    rig.controller->setOwnRecordingActive(true);
    EXPECT_EQ(rig.snapshot().ripple, recording);
    rig.controller->setOwnRecordingActive(true); // no change: no second pulse
    rig.haptics.runDue();
    rig.clock.advance(5);
    rig.controller->setOwnRecordingActive(false);
    EXPECT_EQ(rig.snapshot().ripple, user);
    rig.haptics.runDue();
    rig.clock.advance(5);
    rig.haptics.runDue();
    EXPECT_EQ(rig.hapticDevice.pulseCount() - pulsesBefore, 2); // one at the start, one at the end

    // A recorder that is merely running counts like the program's own recording. Turning the
    // automatic preset off brings the user's ripple back although that app still runs.
    rig.apps.launch("com.obsproject.Studio");
    EXPECT_EQ(rig.snapshot().ripple, recording);
    rig.editPrefs([](Prefs& p) { p.autoRecordingPreset = false; });
    EXPECT_EQ(rig.snapshot().ripple, user);
}

// ---- Switch, sounds -----------------------------------------------------------------------

TEST(AppController, ToggleEnabledFlowsToTheSnapshotAndIsSaved) {
    Rig rig;
    rig.controller->start();
    ASSERT_TRUE(rig.snapshot().enabled);

    rig.controller->toggleEnabled();
    EXPECT_FALSE(rig.prefsStore->prefs().enabled);
    EXPECT_FALSE(rig.snapshot().enabled);
    EXPECT_EQ(rig.snapshot().decision, (OutputDecision{false, false}));
    EXPECT_TRUE(rig.prefsStore->savePending());

    // The shortcut action must have the same effect as toggleEnabled(), so it undoes the switch
    // made above.
    rig.controller->handleShortcut(ShortcutAction::toggleTocka);
    EXPECT_TRUE(rig.prefsStore->prefs().enabled);
    EXPECT_EQ(rig.snapshot().decision, (OutputDecision{true, true}));
}

TEST(AppController, CurrentSoundFallsBackToTheCatalogDefault) {
    Rig rig;
    rig.controller->start();
    const std::string fallback = rig.library.catalog().defaultSound;
    // Pins the catalog's default, because the snapshot cases above name this id literally.
    ASSERT_EQ(fallback, "snap/flint");

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"snap/twig", "snap/twig"},
        {"nope/none", fallback},
        {"custom/Missing.wav", fallback},
        {"", fallback},
    };
    for (const auto& [stored, current] : cases) {
        SCOPED_TRACE(stored);
        // The stored id may name a sound that is not there; both currentSoundID() and the snapshot
        // must then use the fallback, so the interface and the clicks agree.
        rig.editPrefs([&](Prefs& p) { p.soundID = stored; });
        EXPECT_EQ(rig.controller->currentSoundID(), current);
        EXPECT_EQ(rig.snapshot().sounds, rig.library.resolve(current, "match", "off"));
    }
}

TEST(AppController, NextSoundSelectsTheCatalogsNextAndResolvesIt) {
    Rig rig;
    rig.controller->start();
    rig.editPrefs([](Prefs& p) { p.soundID = "snap/flint"; });
    // Worked out before the shortcut runs, from the id just stored, so the expectation does not
    // depend on the controller's own step.
    const std::string next = rig.library.catalog().nextSound("snap/flint")->id;
    rig.controller->handleShortcut(ShortcutAction::nextSound);
    EXPECT_EQ(rig.prefsStore->prefs().soundID, next);
    EXPECT_EQ(rig.snapshot().sounds, rig.library.resolve(next, "match", "off"));
}

TEST(AppController, TheMasterHotKeyFollowsThePreferencesAndSwitchesTockaOnAndOff) {
    Rig rig;
    const HotKeySpec spec{49, 4096 | 2048, "Ctrl+Alt+Space"};
    // Set before start(), so this checks that the launch registers a stored key; the reset at the
    // end checks that a later edit releases it.
    rig.editPrefs([&](Prefs& p) { p.hotKey = spec; });
    rig.controller->start();
    const auto combination = HotKeyCenter::combinationFor(spec);
    ASSERT_TRUE(combination);
    ASSERT_EQ(rig.grabber.registered().size(), 1u);

    ASSERT_TRUE(rig.grabber.press(*combination));
    // The press is handled through the event loop, so the switch is awaited instead of read
    // straight away.
    EXPECT_TRUE(processEventsUntil([&] { return !rig.snapshot().enabled; }));

    rig.editPrefs([](Prefs& p) { p.hotKey.reset(); });
    EXPECT_THAT(rig.grabber.registered(), IsEmpty());
}

// ---- Launch -------------------------------------------------------------------------------

TEST(AppControllerLaunch, FirstLaunchStartsTheTapRecordsTheVersionAndAsksForFirstOpen) {
    Rig rig;
    rig.controller->start();
    EXPECT_TRUE(rig.tap.running());
    EXPECT_FALSE(rig.controller->permissionPolling());
    EXPECT_EQ(rig.toolStarts, (std::vector<std::string>{"keyboard-sounds", "keep-awake"}));
    EXPECT_EQ(rig.prefsStore->prefs().lastSeenVersion, kVersion);
    // With no earlier version on record there is nothing to compare with, so the version is stored
    // and no news window opens.
    EXPECT_EQ(rig.windows.window("whatsnew"), nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return rig.prefsStore->prefs().firstOpenSent; }));
    // The flag in the preferences is awaited first; waiting for the reporter then makes sure its
    // requests are in the list.
    rig.reporter->waitForIdle(5);
    EXPECT_THAT(rig.server.requests(), Contains(HasSubstr("first_open")));
    // The tap could start straight away, so no permission was waited for. The test without XInput
    // below covers the launch that does report it.
    EXPECT_THAT(rig.server.requests(), ::testing::Not(Contains(HasSubstr("permission_granted"))));
}

TEST(AppControllerLaunch, LaterLaunchMovesTheLastSeenVersionUpOnlyAfterOnboarding) {
    for (bool onboardingDone : {false, true}) {
        SCOPED_TRACE(onboardingDone);
        Rig rig;
        rig.editPrefs([&](Prefs& p) {
            p.lastSeenVersion = "1.2";
            p.onboardingDone = onboardingDone;
        });
        rig.controller->start();
        // With onboarding unfinished "1.2" stays, and with it done the value becomes "1.4.0".
        EXPECT_EQ(rig.prefsStore->prefs().lastSeenVersion, onboardingDone ? kVersion : "1.2");
    }
}

TEST(AppControllerLaunch, WithoutXInputThePollStartsTheTapOnceItIsThere) {
    Rig rig;
    rig.tap.setAvailability(Availability::no("The X server does not offer XInput 2.2"));
    rig.controller->start();
    EXPECT_FALSE(rig.tap.running());
    EXPECT_TRUE(rig.controller->permissionPolling());

    // Calls the poll step directly instead of waiting for a timer. Polling ends only when the tap
    // really runs: being unavailable, or available but refusing to start, both leave it on.
    rig.controller->pollPermission();
    EXPECT_FALSE(rig.tap.running());
    EXPECT_TRUE(rig.controller->permissionPolling());

    rig.tap.setAvailability(Availability::yes());
    rig.tap.setRefuseStart(true); // there, but the tap cannot start yet: keep polling
    rig.controller->pollPermission();
    EXPECT_TRUE(rig.controller->permissionPolling());

    rig.tap.setRefuseStart(false);
    rig.controller->pollPermission();
    EXPECT_TRUE(rig.tap.running());
    EXPECT_FALSE(rig.controller->permissionPolling());
    EXPECT_TRUE(processEventsUntil([&] { return rig.prefsStore->prefs().permissionGrantedSent; }));
}

TEST(AppControllerLaunch, TheTapFeedsTheSharedPipeline) {
    Rig rig;
    rig.controller->start();
    rig.editPrefs([](Prefs& p) {
        p.shortcuts = {RhythmShortcut{"S2", MouseButton::right, 2, 400, ShortcutAction::toggleTocka, true}};
    });
    // Two right presses a quarter second apart match the shortcut, whose action reaches the
    // controller on the main thread.
    for (double gap : {0.0, 0.25}) {
        // Moves the shared clock by hand, so the presses are exactly 0.25 s apart however slowly
        // the test runs.
        rig.clock.advance(gap);
        rig.tap.pushOnOwnThread({PointerEvent{PointerEvent::Kind::press, 1, 10, 10, 1},
                                 PointerEvent{PointerEvent::Kind::release, 1, 10, 10, 1}});
    }
    EXPECT_TRUE(processEventsUntil([&] { return !rig.prefsStore->prefs().enabled; }));
}

// ---- Shut-down ----------------------------------------------------------------------------

TEST(AppControllerShutDown, StopsTheTapAndWritesStatisticsAndPreferences) {
    Rig rig;
    rig.controller->start();
    rig.stats.recordClick(MouseButton::left, StatsData::FrontApp{"xterm", "XTerm"});
    rig.editPrefs([](Prefs& p) { p.pressVolume = 0.375; });
    // Shows that the edit is not yet on disk, so finding it there later proves that shutting down
    // wrote it.
    ASSERT_TRUE(rig.prefsStore->savePending());
    ASSERT_TRUE(rig.tap.running());

    rig.controller->applicationWillTerminate();
    EXPECT_FALSE(rig.tap.running());
    EXPECT_EQ(rig.tap.stopCount(), 1);
    EXPECT_FALSE(rig.controller->permissionPolling());

    // What a later launch finds on disk.
    StatsStore reread(rig.root() / "stats.json", rig.clock);
    EXPECT_EQ(reread.data(), rig.stats.data());
    EXPECT_EQ(reread.data().totalClicks(), 1);
    DefaultsStore storedDefaults(rig.defaults->path());
    EXPECT_EQ(Prefs::load(storedDefaults).pressVolume, 0.375);

    // A second call must change nothing, so the tap's stop count stays at 1.
    rig.controller->applicationWillTerminate(); // once
    EXPECT_EQ(rig.tap.stopCount(), 1);
}

} // namespace
} // namespace tocka
