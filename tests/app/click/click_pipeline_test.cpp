// The click pipeline against recording outputs, a queued main executor, manual hold timers and a
// manual clock: what each press, release, drag and scroll produces, and where.

#include <gtest/gtest.h>

#include <pthread.h>

#include <QCoreApplication>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/click/click_pipeline.h"
#include "app/click/delayed_jobs.h"
#include "app/pet/pet_window_controller.h"
#include "app/recorder/recorder_controller.h"
#include "core/prefs/prefs.h"

namespace tocka {
namespace {

// Drives the click pipeline with made-up pointer events and compares what comes out with exact
// expected lists. Rig builds a pipeline over fakes: outputs that record each call, a main executor
// that holds its jobs, hold timers and a clock that move only when told. Sounds, haptics and
// counts are there as soon as an event is handled, while ripples, pet callbacks and shortcut
// actions appear only after main.runAll(). A test therefore sends events, advances time, runs the
// queue and then looks at the records. The last tests use the real delay queue and the Qt
// executor, and touch the recorder controller and the pet settings.
struct Sound {
    std::optional<std::string> file;
    double volume = 0;
    double pan = 0;
    double variation = 0;
    bool operator==(const Sound&) const = default;
};
// GoogleTest finds PrintTo through the argument's namespace and uses it for failure messages,
// which would otherwise show raw bytes.
void PrintTo(const Sound& s, std::ostream* os) {
    *os << "{" << s.file.value_or("(none)") << " vol " << s.volume << " pan " << s.pan << " var " << s.variation << "}";
}

// A quiet haptic is still delivered to the outputs, with the flag set, so tests can tell "quiet"
// from "not sent".
struct Haptic {
    HapticEvent event;
    bool quiet = false;
    bool operator==(const Haptic&) const = default;
};
void PrintTo(const Haptic& h, std::ostream* os) {
    *os << "{kind " << static_cast<int>(h.event.kind) << " ticks " << h.event.ticks << (h.quiet ? " quiet}" : "}");
}

struct Ripple {
    MouseButton button = MouseButton::left;
    RippleKind kind = RippleKind::press;
    DesktopPoint point;
    bool operator==(const Ripple&) const = default;
};

// Keeps only the id of the front app; it stays empty when the snapshot has no front app.
struct Click {
    MouseButton button = MouseButton::left;
    std::optional<std::string> appID;
    bool operator==(const Click&) const = default;
};

// Every call, in order per kind. "start <file> <volume>" and "stop" for the drag loop.
struct RecordingOutputs final : ClickOutputs {
    std::vector<Sound> sounds;
    std::vector<std::string> loop;
    std::vector<Ripple> ripples;
    std::vector<Haptic> haptics;
    std::vector<Click> clicks;
    std::vector<std::int64_t> scrollTicks;
    // Calls to addClick(), kept apart from clicks because the pipeline reports the count and the
    // click's details in two calls.
    int counted = 0;

    void playSound(const std::optional<std::string>& file, double volume, double pan, double variation) override {
        sounds.push_back({file, volume, pan, variation});
    }
    void startLoop(const std::optional<std::string>& file, double volume) override {
        // std::to_string writes six decimals, so an expected entry has to be built with it too:
        // 0.48 reads as "0.480000".
        loop.push_back("start " + file.value_or("(none)") + " " + std::to_string(volume));
    }
    void stopLoop() override { loop.push_back("stop"); }
    // The ripple settings are not recorded; only button, kind and place are compared.
    void showRipple(MouseButton button, const RippleSettings&, RippleKind kind, DesktopPoint point) override {
        ripples.push_back({button, kind, point});
    }
    void handleHaptic(const HapticEvent& event, bool quiet) override { haptics.push_back({event, quiet}); }
    void recordClick(MouseButton button, const std::optional<PipelineSnapshot::FrontApp>& app) override {
        clicks.push_back({button, app ? std::optional(app->id) : std::nullopt});
    }
    void recordScrollTicks(std::int64_t ticks) override { scrollTicks.push_back(ticks); }
    void addClick() override { ++counted; }
};

// Keeps main-thread jobs until the test runs them, so "dispatched, not run inline" shows.
struct QueuedMain final : MainExecutor {
    std::vector<SmallJob> jobs;
    void post(SmallJob job) override { jobs.push_back(std::move(job)); }
    // The list is moved out before the jobs run, so a job that posts another does not change the
    // vector being walked. The new job waits for the next call.
    void runAll() {
        auto pending = std::move(jobs);
        // A moved-from vector has no promised content; clearing it makes the queue surely empty.
        jobs.clear();
        for (auto& job : pending) job();
    }
};

// A snapshot in which each kind of sound has a file of its own, so a file name in the record shows
// which path played it. The last value, 0.5, is the variation that the expected sounds scale.
PipelineSnapshot withSounds() {
    PipelineSnapshot s;
    s.sounds = {"down.wav", "up.wav", "double.wav", "hold.wav", "scroll.wav", "loop.wav", 0.5};
    s.frontApp = PipelineSnapshot::FrontApp{"org.mozilla.firefox", "Firefox"};
    return s;
}

// Raw button numbers as they stand in a PointerEvent; ClickPipeline::buttonOf turns them into a
// MouseButton.
constexpr int kLeft = 0, kRight = 1, kMiddle = 2;

// One pipeline with its fakes; the recorder sink and pet callbacks log what reaches them.
struct Rig {
    ManualClock clock{1000.0};
    RecordingOutputs out;
    QueuedMain main;
    ManualDelayedJobs hold;
    // Declared after the four fakes it is built on, so they exist before it and outlive it. It is
    // a pointer so that a test can destroy the pipeline while jobs are still queued.
    std::unique_ptr<ClickPipeline> pipeline = std::make_unique<ClickPipeline>(out, main, hold, clock);
    std::vector<std::pair<DesktopPoint, MouseButton>> recorded;
    std::vector<MouseButton> petClicks;
    std::vector<int> petScrolls;
    std::vector<ShortcutAction> actions;

    explicit Rig(PipelineSnapshot snapshot = withSounds()) {
        pipeline->setSnapshot(std::move(snapshot));
        pipeline->setRecorderSink([this](DesktopPoint p, MouseButton b) { recorded.emplace_back(p, b); });
        pipeline->setOnClickForPet([this](MouseButton b) { petClicks.push_back(b); });
        pipeline->setOnScrollForPet([this](int ticks) { petScrolls.push_back(ticks); });
        pipeline->setOnShortcut([this](ShortcutAction a) { actions.push_back(a); });
    }
    // Edits a copy of the current snapshot and installs it whole, as the pipeline is given a full
    // snapshot each time and not single fields.
    void change(const std::function<void(PipelineSnapshot&)>& edit) {
        PipelineSnapshot s = *pipeline->snapshot();
        edit(s);
        pipeline->setSnapshot(std::move(s));
    }
    void event(PointerEvent::Kind kind, int button, double x, double y, int clickState = 0) {
        PointerEvent e;
        e.kind = kind, e.button = button, e.x = x, e.y = y, e.clickState = clickState;
        pipeline->handle(e);
    }
    // The default x of 720 is the middle of the 1440-point desktop, where the pan is 0; clickState
    // 1 is a single click.
    void press(int button, double x = 720, double y = 300, int clickState = 1) {
        event(PointerEvent::Kind::press, button, x, y, clickState);
    }
    void release(int button, double x = 720, double y = 300) { event(PointerEvent::Kind::release, button, x, y, 1); }
    void drag(int button, double x, double y) { event(PointerEvent::Kind::drag, button, x, y); }
    // A continuous scroll fills the point deltas and a stepped one the line deltas, which are
    // whole numbers, so a fraction passed for them is cut off. The pointer sits at x 1440, the
    // right edge, and the expected scroll sound is panned to 0.7 for that reason.
    void scroll(bool continuous, double axis1, double axis2, bool momentum = false) {
        PointerEvent e;
        e.kind = PointerEvent::Kind::scroll, e.x = 1440, e.y = 10;
        e.continuous = continuous, e.momentum = momentum;
        if (continuous) e.pointDeltaAxis1 = axis1, e.pointDeltaAxis2 = axis2;
        else e.lineDeltaAxis1 = static_cast<std::int64_t>(axis1), e.lineDeltaAxis2 = static_cast<std::int64_t>(axis2);
        pipeline->handle(e);
    }
};

TEST(ClickPipeline, PressAndReleaseProduceEverythingInItsPlace) {
    Rig rig;
    rig.press(kLeft, 720, 300);

    // The variation of a press is 0.6 times that of the sound set: 0.6 * 0.5 = 0.3.
    EXPECT_EQ(rig.out.sounds, (std::vector<Sound>{{"down.wav", 0.8, 0, 0.6 * 0.5}}));
    EXPECT_EQ(rig.out.haptics, (std::vector<Haptic>{{HapticEvent::click(), false}}));
    EXPECT_EQ(rig.out.clicks, (std::vector<Click>{{MouseButton::left, "org.mozilla.firefox"}}));
    EXPECT_EQ(rig.out.counted, 1);
    ASSERT_EQ(rig.recorded.size(), 1u); // synchronously, on the calling thread
    EXPECT_EQ(rig.recorded[0].first, (DesktopPoint{720, 300}));
    // Ripple and pet wait for the main thread.
    EXPECT_TRUE(rig.out.ripples.empty());
    EXPECT_TRUE(rig.petClicks.empty());
    rig.main.runAll();
    EXPECT_EQ(rig.out.ripples, (std::vector<Ripple>{{MouseButton::left, RippleKind::press, {720, 300}}}));
    EXPECT_EQ(rig.petClicks, (std::vector<MouseButton>{MouseButton::left}));
    EXPECT_EQ(rig.pipeline->downLocation(), (DesktopPoint{720, 300}));

    rig.release(kLeft, 730, 300);
    rig.main.runAll();
    // The release is panned by where the button came up, 730, and not by the press at 720.
    EXPECT_EQ(rig.out.sounds.back(), (Sound{"up.wav", 0.5, ClickPipeline::pan(*rig.pipeline->snapshot(), 730), 0.3}));
    EXPECT_EQ(rig.out.ripples.back(), (Ripple{MouseButton::left, RippleKind::releaseEcho, {730, 300}}));
    // The press location lasts only while the button is down.
    EXPECT_FALSE(rig.pipeline->downLocation());
    // A release counts nothing and reaches neither the pet nor the recorder.
    EXPECT_EQ(rig.out.counted, 1);
    EXPECT_EQ(rig.out.clicks.size(), 1u);
    EXPECT_EQ(rig.recorded.size(), 1u);
    EXPECT_EQ(rig.petClicks.size(), 1u);
}

TEST(ClickPipeline, RippleSwitchesAndReleaseEcho) {
    struct Case {
        bool rippleEnabled, decisionRipple, releaseEcho;
        std::size_t ripples; // after a press and a release
    };
    // A ripple needs both the general switch and the decision for the front app; either one off
    // removes the press ripple and the echo. The echo switch alone takes away one of the two. The
    // click is counted in each case.
    for (const Case c : {Case{true, true, true, 2}, Case{true, true, false, 1}, Case{false, true, true, 0},
                         Case{true, false, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.rippleEnabled << c.decisionRipple << c.releaseEcho);
        PipelineSnapshot s = withSounds();
        s.rippleEnabled = c.rippleEnabled, s.decision.ripple = c.decisionRipple, s.ripple.releaseEcho = c.releaseEcho;
        Rig rig(s);
        rig.press(kLeft);
        rig.release(kLeft);
        rig.main.runAll();
        EXPECT_EQ(rig.out.ripples.size(), c.ripples);
        EXPECT_EQ(rig.out.counted, 1);
    }
}

TEST(ClickPipeline, SwitchedOffOnlyRecognisesShortcuts) {
    PipelineSnapshot s = withSounds();
    s.enabled = false;
    // Three right clicks within the shortcut's 600 ms. The loop below presses at 0, 0.125 and 0.25
    // s of the manual clock, so the third press completes the rhythm.
    s.shortcuts = {RhythmShortcut("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", MouseButton::right, 3, 600,
                                  ShortcutAction::toggleTocka, true)};
    Rig rig(s);
    for (int i = 0; i < 3; ++i) {
        rig.press(kRight);
        rig.release(kRight);
        rig.clock.advance(0.125);
    }
    // The pulse for the shortcut comes straight from the press that completes it, and no click
    // pulses come with it while the pipeline is off.
    EXPECT_EQ(rig.out.haptics, (std::vector<Haptic>{{HapticEvent::shortcut(), false}}));
    EXPECT_TRUE(rig.actions.empty()); // the action waits for the main thread
    rig.main.runAll();
    EXPECT_EQ(rig.actions, (std::vector<ShortcutAction>{ShortcutAction::toggleTocka}));

    // Moves past the 0.5 s hold time, so a hold timer wrongly started while switched off would
    // show in the checks below.
    rig.hold.advance(1);
    EXPECT_TRUE(rig.out.sounds.empty());
    EXPECT_TRUE(rig.out.ripples.empty());
    EXPECT_TRUE(rig.out.clicks.empty());
    EXPECT_EQ(rig.out.counted, 0);
    EXPECT_TRUE(rig.recorded.empty());
    EXPECT_TRUE(rig.petClicks.empty());
    EXPECT_FALSE(rig.pipeline->downLocation());
}

TEST(ClickPipeline, ShortcutActionOfAPipelineThatIsGoneDoesNotRun) {
    PipelineSnapshot s;
    s.shortcuts = {RhythmShortcut("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", MouseButton::left, 2, 600,
                                  ShortcutAction::nextSound, true)};
    Rig rig(s);
    rig.press(kLeft);
    rig.clock.advance(0.25);
    rig.press(kLeft);
    // The second press has completed the rhythm and its action may still wait in the main queue. A
    // job that outlives its pipeline has to notice that and do nothing, or it would reach into a
    // destroyed object.
    rig.pipeline.reset();
    rig.main.runAll();
    EXPECT_TRUE(rig.actions.empty());
}

TEST(ClickPipeline, ButtonsAndRightClickSound) {
    struct Case {
        int button;
        bool rightClickSound;
        bool sounds; // press, release and hold sounds
    };
    // The right-click switch governs the buttons other than the left one: middle and button 5 fall
    // silent with it, while the left button sounds even when it is off.
    for (const Case c : {Case{kLeft, false, true}, Case{kRight, true, true}, Case{kRight, false, false},
                         Case{kMiddle, false, false}, Case{5, false, false}, Case{kMiddle, true, true}}) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " rightClickSound " << c.rightClickSound);
        PipelineSnapshot s = withSounds();
        s.rightClickSound = c.rightClickSound;
        Rig rig(s);
        const MouseButton button = ClickPipeline::buttonOf(c.button);
        rig.press(c.button);
        // Reaches the hold time exactly, which sets off both the hold sound and the long-press
        // pulse before the release.
        rig.hold.advance(0.5);
        rig.release(c.button);
        rig.main.runAll();

        std::vector<std::string> files;
        for (const Sound& sound : rig.out.sounds) files.push_back(sound.file.value_or("(none)"));
        const std::vector<std::string> expected =
            c.sounds ? std::vector<std::string>{"down.wav", "hold.wav", "up.wav"} : std::vector<std::string>{};
        EXPECT_EQ(files, expected);
        // Ripple, count, pet, recorder and the long-press pulse do not depend on the sound switch.
        EXPECT_EQ(rig.out.ripples, (std::vector<Ripple>{{button, RippleKind::press, {720, 300}},
                                                        {button, RippleKind::releaseEcho, {720, 300}}}));
        EXPECT_EQ(rig.out.clicks, (std::vector<Click>{{button, "org.mozilla.firefox"}}));
        EXPECT_EQ(rig.out.counted, 1);
        EXPECT_EQ(rig.petClicks, std::vector<MouseButton>{button});
        ASSERT_EQ(rig.recorded.size(), 1u);
        EXPECT_EQ(rig.recorded[0].second, button);
        // The long-press pulse is the last one, as the release adds no haptic of its own.
        EXPECT_EQ(rig.out.haptics.back(), (Haptic{HapticEvent::longPress(), false}));
    }
}

TEST(ClickPipeline, ClickStateChoosesDoubleFlourishAndHaptic) {
    struct Case {
        int clickState;
        bool doubleFlourish;
        bool doubleFileExists;
        std::optional<std::string> file;
        HapticEvent haptic;
    };
    // Only a click state of exactly 2 is a double click; 3 is treated as a plain click again. The
    // flourish switch changes the sound alone, so the haptic stays a double click when it is off.
    const Case cases[] = {
        {1, true, true, "down.wav", HapticEvent::click()},
        {2, true, true, "double.wav", HapticEvent::doubleClick()},
        {3, true, true, "down.wav", HapticEvent::click()},
        {2, false, true, "down.wav", HapticEvent::doubleClick()},
        {2, true, false, std::nullopt, HapticEvent::doubleClick()}, // no fallback to "down"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clickState " << c.clickState << " flourish " << c.doubleFlourish);
        PipelineSnapshot s = withSounds();
        s.doubleFlourish = c.doubleFlourish;
        // The pipeline still makes one sound call when the file is missing, with no file in it,
        // which is why one sound is expected below in this case as well.
        if (!c.doubleFileExists) s.sounds.doubleClick.reset();
        Rig rig(s);
        rig.press(kLeft, 720, 300, c.clickState);
        ASSERT_EQ(rig.out.sounds.size(), 1u);
        EXPECT_EQ(rig.out.sounds[0].file, c.file);
        EXPECT_EQ(rig.out.haptics.at(0).event, c.haptic);
    }
}

// A press starts two things that come due at 0.5 s: the hold sound and the long-press pulse. A
// release before then cancels both. The cases show that the flourish switch, a missing file, a
// quiet decision or a drag takes away the sound but leaves the pulse.
TEST(ClickPipeline, HoldTimers) {
    struct Case {
        const char* name;
        TimeInterval heldFor;
        std::function<void(PipelineSnapshot&)> edit;
        // The value 720 only means "no drag"; the press itself is at 360, so the drag to 740
        // covers 380 points.
        double dragTo;             // x of a drag before the time passes; 720: no drag
        bool holdSound, pulse;
        bool quiet;
    };
    const auto none = [](PipelineSnapshot&) {};
    const Case cases[] = {
        {"held 0.5 s", 0.5, none, 720, true, true, false},
        {"released at 0.49 s", 0.49, none, 720, false, false, false},
        {"long-press flourish off", 0.5, [](PipelineSnapshot& s) { s.longPressFlourish = false; }, 720, false, true, false},
        {"no hold file", 0.5, [](PipelineSnapshot& s) { s.sounds.hold.reset(); }, 720, false, true, false},
        {"quiet", 0.5, [](PipelineSnapshot& s) { s.decision.sound = false; }, 720, false, true, true},
        {"dragged away", 0.5, none, 740, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineSnapshot s = withSounds();
        s.pressVolume = 0.75;
        c.edit(s);
        Rig rig(s);
        rig.press(kLeft, 360, 300);
        if (c.dragTo != 720) rig.drag(kLeft, c.dragTo, 300);
        rig.hold.advance(c.heldFor);
        rig.release(kLeft, 360, 300);
        rig.hold.advance(10); // nothing cancelled may run later
        EXPECT_EQ(rig.hold.pendingCount(), 0u);

        // Volume is the snapshot's press volume times 0.8, here 0.6. The pan belongs to the press
        // at 360: (360 - 720) / 720 * 0.7 = -0.35. The hold sound has no variation.
        const Sound hold{"hold.wav", 0.75 * 0.8, -0.35, 0};
        // Whole records are compared, so a hold sound with the wrong volume or pan counts as
        // missing.
        EXPECT_EQ(std::count(rig.out.sounds.begin(), rig.out.sounds.end(), hold), c.holdSound ? 1 : 0);
        const Haptic pulse{HapticEvent::longPress(), c.quiet};
        EXPECT_EQ(std::count(rig.out.haptics.begin(), rig.out.haptics.end(), pulse), c.pulse ? 1 : 0);
    }
}

TEST(ClickPipeline, ANewPressRestartsTheHoldTimers) {
    Rig rig;
    rig.press(kLeft);
    rig.hold.advance(0.25);
    rig.press(kRight); // no release in between: the first press's timers are replaced
    // Now 0.5 s after the first press but only 0.25 s after the second, so no pulse may have come
    // yet. The next step brings the second press to 0.5 s and its timers run.
    rig.hold.advance(0.25);
    EXPECT_EQ(std::count_if(rig.out.haptics.begin(), rig.out.haptics.end(),
                            [](const Haptic& h) { return h.event == HapticEvent::longPress(); }),
              0);
    rig.hold.advance(0.25);
    EXPECT_EQ(std::count_if(rig.out.sounds.begin(), rig.out.sounds.end(),
                            [](const Sound& s) { return s.file == "hold.wav"; }),
              1);
}

// A drag begins once the pointer is more than 8 points from the press; exactly 8 is not enough.
// Only a left drag with sound allowed starts the loop, but the end of each drag calls stopLoop(),
// so right, middle and quiet drags leave a lone "stop".
TEST(ClickPipeline, DragThresholdAndLoop) {
    struct Case {
        const char* name;
        int button;
        double dx;
        bool soundAllowed;
        bool dragging;
        std::vector<std::string> loop; // after the drag and the release
    };
    // The loop plays at 0.6 of the press volume, 0.8 * 0.6 = 0.48, written the way
    // RecordingOutputs writes it.
    const std::string start = "start loop.wav " + std::to_string(0.8 * 0.6);
    const Case cases[] = {
        {"exactly 8 points", kLeft, 8, true, false, {}},
        {"8.01 points", kLeft, 8.01, true, true, {start, "stop"}},
        {"right drag", kRight, 20, true, true, {"stop"}},
        {"other drag", kMiddle, 20, true, true, {"stop"}},
        {"quiet left drag", kLeft, 20, false, true, {"stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineSnapshot s = withSounds();
        s.decision.sound = c.soundAllowed;
        Rig rig(s);
        rig.press(c.button, 100, 200);
        rig.drag(c.button, 100 + c.dx, 200);
        EXPECT_EQ(rig.pipeline->dragging(), c.dragging);
        // Whether the loop plays is settled once, at the moment the drag begins, and not looked at
        // again on later drag events.
        if (!c.soundAllowed) { // allowing sound later starts no loop during the same drag
            rig.change([](PipelineSnapshot& s) { s.decision.sound = true; });
            rig.drag(c.button, 150, 250);
        }
        rig.release(c.button, 100 + c.dx, 200);
        EXPECT_EQ(rig.out.loop, c.loop);
        EXPECT_FALSE(rig.pipeline->dragging());
    }
}

TEST(ClickPipeline, ReleaseWhileSwitchedOffStillStopsTheLoopAndTheTimers) {
    Rig rig;
    rig.press(kLeft, 100, 100);
    rig.drag(kLeft, 200, 100);
    // Switched off in the middle of a drag, with the loop running and the long-press pulse still
    // pending. The release must clean up both although it makes no sound, or the loop would play
    // on.
    rig.change([](PipelineSnapshot& s) { s.enabled = false; });
    rig.release(kLeft, 200, 100);
    rig.hold.advance(1);
    EXPECT_EQ(rig.out.loop.back(), "stop");
    EXPECT_EQ(rig.hold.pendingCount(), 0u);
    EXPECT_EQ(rig.out.sounds.size(), 1u); // only the press
}

TEST(ClickPipeline, APressDuringADragLoopStopsIt) {
    Rig rig;
    rig.press(kLeft, 100, 100);
    rig.drag(kLeft, 200, 100);
    ASSERT_EQ(rig.out.loop.size(), 1u);
    // The new press ends the drag and stops the loop itself. The two releases and the press after
    // it find nothing to stop, so the record stays at two entries.
    rig.press(kRight, 200, 100);
    EXPECT_EQ(rig.out.loop, (std::vector<std::string>{rig.out.loop[0], "stop"}));
    rig.release(kRight, 200, 100);
    rig.release(kLeft, 200, 100);
    rig.press(kLeft, 300, 100); // no loop left to stop
    EXPECT_EQ(rig.out.loop.size(), 2u);
}

TEST(ClickPipeline, Scrolling) {
    struct Case {
        const char* name;
        bool continuous;
        double axis1, axis2;
        bool momentum, scrollMomentum, soundAllowed;
        // An empty value means the event leaves no trace at all, not a tick count of 0.
        std::optional<int> ticks; // none: nothing at all
    };
    // Ticks carry no sign: one line of -1 and -40 points across both give 1. The axis with the
    // larger size is used, and one event gives at most 2 ticks however far it goes. Momentum
    // events count only when the snapshot lets them.
    const Case cases[] = {
        {"no delta", true, 0, 0, false, true, true, std::nullopt},
        {"momentum ignored", true, 110, 0, true, false, true, std::nullopt},
        {"momentum ticking", true, 110, 0, true, true, true, 2},
        {"110 points capped to 2", true, 110, 0, false, true, true, 2},
        {"one line", false, -1, 0, false, true, true, 1},
        {"horizontal wins when larger", true, 10, -40, false, true, true, 1},
        {"vertical wins when larger", true, 40, 10, false, true, true, 1},
        {"quiet", true, 40, 0, false, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineSnapshot s = withSounds();
        s.scrollMomentum = c.scrollMomentum, s.decision.sound = c.soundAllowed;
        Rig rig(s);
        rig.scroll(c.continuous, c.axis1, c.axis2, c.momentum);
        rig.main.runAll();
        if (!c.ticks) {
            EXPECT_TRUE(rig.out.scrollTicks.empty());
            EXPECT_TRUE(rig.out.haptics.empty());
            EXPECT_TRUE(rig.out.sounds.empty());
            EXPECT_TRUE(rig.petScrolls.empty());
            continue;
        }
        EXPECT_EQ(rig.out.scrollTicks, std::vector<std::int64_t>{*c.ticks});
        // The haptic goes out even when sound is not allowed, marked quiet, while the sound is
        // dropped.
        EXPECT_EQ(rig.out.haptics, (std::vector<Haptic>{{HapticEvent::scroll(*c.ticks), !c.soundAllowed}}));
        EXPECT_EQ(rig.petScrolls, std::vector<int>{*c.ticks});
        if (c.soundAllowed) EXPECT_EQ(rig.out.sounds, (std::vector<Sound>{{"scroll.wav", 0.5, 0.7, 0.3}}));
        else EXPECT_TRUE(rig.out.sounds.empty());
        // Scrolling has its own tick record and is not added to the click count.
        EXPECT_EQ(rig.out.counted, 0);
    }
}

// Points short of a tick are kept for the next event: 30 gives none, and 10 more make 40 and one
// tick. With 10 and -10 the sizes are equal, and only the vertical delta continues the upward run.
TEST(ClickPipeline, EqualAxesTakeTheVerticalDelta) {
    Rig rig;
    rig.scroll(true, 30, 0);   // 30 points upwards, no tick yet
    rig.clock.advance(0.0625);
    rig.scroll(true, 10, -10); // vertical: 40 points, a tick; horizontal would turn round
    EXPECT_EQ(rig.out.scrollTicks, std::vector<std::int64_t>{1});
}

TEST(ClickPipeline, ScrollPointsPerTickFollowTheSnapshot) {
    PipelineSnapshot s = withSounds();
    s.scrollPointsPerTick = 1; // counts as 4
    Rig rig(s);
    rig.scroll(true, 8, 0);
    EXPECT_EQ(rig.out.scrollTicks, std::vector<std::int64_t>{2});
}

TEST(ClickPipeline, PanFollowsThePointer) {
    struct Case {
        double x;
        bool stereoPan;
        double pan;
    };
    // The pan runs evenly over the desktop from -0.7 at the left edge to 0.7 at the right, so x
    // 720 gives 0. Beyond the edges it goes on and is clamped to 1 in size: -3000 would give about
    // -3.6 and becomes -1. With stereo pan off it is 0 everywhere.
    for (const Case c : {Case{720, true, 0}, Case{0, true, -0.7}, Case{1440, true, 0.7}, Case{-3000, true, -1},
                         Case{9000, true, 1}, Case{0, false, 0}, Case{1440, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " stereoPan " << c.stereoPan);
        PipelineSnapshot s = withSounds();
        s.stereoPan = c.stereoPan;
        Rig rig(s);
        rig.press(kLeft, c.x, 10);
        rig.release(kLeft, c.x, 10);
        ASSERT_EQ(rig.out.sounds.size(), 2u);
        EXPECT_DOUBLE_EQ(rig.out.sounds[0].pan, c.pan);
        EXPECT_DOUBLE_EQ(rig.out.sounds[1].pan, c.pan);
    }
    PipelineSnapshot empty = withSounds();
    // A desktop of no width has no middle or edges to measure from; the pan is 0 instead of a
    // division by zero.
    empty.desktopMinX = empty.desktopMaxX = 500;
    EXPECT_EQ(ClickPipeline::pan(empty, 100), 0);
}

// The rhythm in progress survives a new snapshot whose shortcut list is equal by value, so an
// unrelated settings change does not lose clicks. A list that differs drops the clicks so far,
// even though the shortcut being tapped is still in it: the third click then counts as the first.
TEST(ClickPipeline, ChangedShortcutListRestartsTheRhythm) {
    const RhythmShortcut triple("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", MouseButton::right, 3, 900,
                                ShortcutAction::nextSound, true);
    const RhythmShortcut other("0B5D3C1A-1111-4222-8333-944455556666", MouseButton::left, 2, 300,
                               ShortcutAction::toggleRecording, true);
    struct Case {
        const char* name;
        std::vector<RhythmShortcut> listAfterSecondClick;
        std::size_t matchesAfterThird;
    };
    const Case cases[] = {{"equal list, new snapshot", {triple}, 1}, {"changed list", {triple, other}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineSnapshot s;
        s.shortcuts = {triple};
        Rig rig(s);
        rig.press(kRight);
        rig.clock.advance(0.125);
        rig.press(kRight);
        // Swapped between the second and third click, the one moment where keeping or dropping the
        // earlier clicks changes the outcome.
        rig.change([&](PipelineSnapshot& s) { s.shortcuts = c.listAfterSecondClick; });
        rig.clock.advance(0.125);
        rig.press(kRight);
        rig.main.runAll();
        EXPECT_EQ(rig.actions.size(), c.matchesAfterThird);
    }
}

TEST(ClickPipeline, QuietAppStillCountsAndReachesRecorderAndPet) {
    PipelineSnapshot s = withSounds();
    // Sound is refused for the front app but the ripple is not, so the two ripples below, press
    // and echo, still appear.
    s.decision = {.sound = false, .ripple = true};
    Rig rig(s);
    rig.press(kLeft, 720, 300, 2);
    rig.hold.advance(0.5);
    rig.release(kLeft);
    rig.main.runAll();
    EXPECT_TRUE(rig.out.sounds.empty());
    // Both pulses are sent with the quiet flag, the double click at the press and the long press
    // after 0.5 s.
    EXPECT_EQ(rig.out.haptics, (std::vector<Haptic>{{HapticEvent::doubleClick(), true}, {HapticEvent::longPress(), true}}));
    EXPECT_EQ(rig.out.ripples.size(), 2u);
    EXPECT_EQ(rig.out.counted, 1);
    EXPECT_EQ(rig.out.clicks.size(), 1u);
    EXPECT_EQ(rig.recorded.size(), 1u);
    EXPECT_EQ(rig.petClicks.size(), 1u);
}

TEST(ClickPipeline, ClearedCallbacksAreNotCalled) {
    Rig rig;
    // An empty function takes a callback away. The press and scroll below would reach all three,
    // and calling an empty std::function throws, so the pipeline has to check before each call.
    rig.pipeline->setRecorderSink({});
    rig.pipeline->setOnClickForPet({});
    rig.pipeline->setOnScrollForPet({});
    EXPECT_FALSE(rig.pipeline->hasRecorderSink());
    rig.press(kLeft);
    rig.scroll(false, 1, 0);
    rig.main.runAll();
    EXPECT_TRUE(rig.recorded.empty());
    EXPECT_TRUE(rig.petClicks.empty());
    EXPECT_TRUE(rig.petScrolls.empty());
    EXPECT_EQ(rig.out.counted, 1);
}

TEST(ClickPipeline, InitialSnapshotAndPipelineState) {
    ManualClock clock;
    NullClickOutputs outputs;
    QueuedMain main;
    ManualDelayedJobs hold;
    // No snapshot is set here: a new pipeline already holds a usable default one, so an event can
    // be handled before the first setSnapshot().
    ClickPipeline pipeline(outputs, main, hold, clock);
    const PipelineSnapshot& s = *pipeline.snapshot();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.sounds, ResolvedSounds{});
    EXPECT_EQ(s.sounds.variation, 0.3);
    EXPECT_EQ(s.ripple, settings(RipplePreset::standard));
    EXPECT_EQ(s.desktopMaxX, 1440);
    EXPECT_FALSE(s.frontApp);
    EXPECT_TRUE(s.shortcuts.empty());
    EXPECT_FALSE(pipeline.hasRecorderSink());
    EXPECT_FALSE(pipeline.downLocation());
    EXPECT_FALSE(pipeline.dragging());
}

// --- The real hold queue ------------------------------------------------------------------------

TEST(SerialDelayQueue, RunsDueJobsInOrderOnItsThreadAndNeverACancelledOne) {
    // Guards the log and the gate, which the test and the queue's worker thread share. Everything
    // the jobs refer to is declared outside the block below, so it outlives the queue and its
    // thread.
    std::mutex lock;
    std::condition_variable changed;
    bool gateOpen = false;
    std::vector<std::string> ran;
    auto log = [&](std::string entry) {
        std::lock_guard g(lock);
        ran.push_back(std::move(entry));
        changed.notify_all();
    };
    {
        SerialDelayQueue queue(ClickPipeline::kHoldQueueLabel);
        // Keeps the worker busy, so the job below is surely still pending when it is cancelled.
        queue.schedule(0, [&] {
            // Waiting on the condition releases the lock, so the test can take it later to open
            // the gate.
            std::unique_lock g(lock);
            changed.wait(g, [&] { return gateOpen; });
        });
        queue.cancel(queue.schedule(0, [&] { log("cancelled"); }));
        queue.schedule(3600, [&] { log("far"); });
        // Both jobs are due at once, and they must run in the order they were scheduled. The name
        // is captured by value, since the loop variable is gone by the time a job runs.
        for (const char* name : {"a", "b"}) {
            queue.schedule(0, [&, name] {
                // Linux limits a thread name to 15 characters and the closing zero, so 16 bytes
                // hold any name.
                char thread[16] = {};
                pthread_getname_np(pthread_self(), thread, sizeof thread);
                log(std::string(name) + "@" + thread);
            });
        }
        // The lock is declared after the queue and so is released before the queue is destroyed; a
        // worker still writing to the log can finish.
        std::unique_lock g(lock);
        gateOpen = true;
        changed.notify_all();
        // wait_for gives up the lock while it waits, which lets the jobs log. The limit turns a
        // queue that never runs them into a failure instead of a hang.
        ASSERT_TRUE(changed.wait_for(g, std::chrono::seconds(20), [&] { return ran.size() >= 2; }));
    } // the far job is dropped with the queue
    EXPECT_EQ(ran, (std::vector<std::string>{"a@com.tocka.hold", "b@com.tocka.hold"}));
}

TEST(SerialDelayQueue, RefusesJobsBeyondItsSlots) {
    SerialDelayQueue queue("test.hold");
    // An id of 0 means refused, so accepted jobs never get it. The delay of an hour keeps each
    // slot taken for the whole test.
    for (std::size_t i = 0; i < SerialDelayQueue::kSlots; ++i) EXPECT_NE(queue.schedule(3600, [] {}), 0u);
    EXPECT_EQ(queue.schedule(3600, [] {}), 0u);
    // The refused job takes no slot and pushes out none of the waiting ones.
    EXPECT_EQ(queue.pendingCount(), SerialDelayQueue::kSlots);
}

TEST(QtMainExecutor, RunsJobsLaterOnTheEventLoop) {
    QtMainExecutor executor;
    std::vector<int> ran;
    executor.post([&] { ran.push_back(1); });
    executor.post([&] { ran.push_back(2); });
    // Nothing has run yet although post() was called on the main thread itself; the jobs wait for
    // the event loop, which processEvents() turns by hand.
    EXPECT_TRUE(ran.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// --- Stand-ins ----------------------------------------------------------------------------------

TEST(RecorderController, InstallsAndRemovesTheClickSink) {
    ManualClock clock;
    RecordingOutputs outputs;
    QueuedMain main;
    ManualDelayedJobs hold;
    ClickPipeline pipeline(outputs, main, hold, clock);
    RecorderController recorder(clock);
    // Without a recording the elapsed time is 0, and the sink may be installed all the same: a
    // click that arrives in this state must do no harm.
    EXPECT_EQ(recorder.state(), RecorderController::State::idle);
    EXPECT_EQ(recorder.elapsed(), 0);
    recorder.installClickSink(pipeline);
    EXPECT_TRUE(pipeline.hasRecorderSink());
    pipeline.handle(PointerEvent{}); // a press reaches the sink, which has no recording to log into
    recorder.removeClickSink(pipeline);
    EXPECT_FALSE(pipeline.hasRecorderSink());
}

TEST(PetConfig, FromPrefs) {
    Prefs prefs;
    prefs.petSize = PetSize::large;
    prefs.petDozeMinutes = 3;
    prefs.petCompanion = Companion::dial;
    PetConfig config = PetConfig::fromPrefs(prefs);
    EXPECT_EQ(config.size, 128);
    // Minutes in the preferences become seconds here, 3 * 60 = 180.
    EXPECT_EQ(config.dozeAfter, 180);
    EXPECT_EQ(config.companion, Companion::dial);
    prefs.petSize = PetSize::small;
    prefs.petDozeMinutes = 0;
    config = PetConfig::fromPrefs(prefs);
    EXPECT_EQ(config.size, 72);
    // Zero minutes means the pet never dozes, given as an empty value and not as a delay of 0,
    // which would read as dozing at once.
    EXPECT_EQ(config.dozeAfter, std::nullopt);
}

} // namespace
} // namespace tocka
