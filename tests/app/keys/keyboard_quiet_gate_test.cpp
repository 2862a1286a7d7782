/*
 * Checks the gate that tells whether typing may make sounds. allowed() answers from a cached value
 * and at most queues a refresh on the event loop, while refresh() works the answer out at once
 * from the preferences, the front app and the microphone. While observing, the gate also follows
 * preference changes and app activations. The fixture feeds these inputs through fakes and a clock
 * moved by hand, so a test changes an input, lets a refresh run and then asks again.
 */
#include "app/keys/keyboard_quiet_gate.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/click/context_monitor.h"
#include "app/prefs/prefs_store.h"
#include "core/foundation/defaults_store.h"
#include "core/prefs/prefs.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_microphone_monitor.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

using namespace std::chrono_literals;

AppInfo app(const char* id) { return AppInfo{QString::fromUtf8(id), QString::fromUtf8(id), {}, 0}; }

QuietRule rule(const char* id, bool muteSound, bool hideRipple) { return QuietRule{id, id, muteSound, hideRipple}; }

class KeyboardQuietGateTest : public testing::Test {
protected:
    KeyboardQuietGateTest() {
        defaults = std::make_shared<DefaultsStore>(std::filesystem::path(dir.path().toStdString()) / "defaults.json", 3600);
        prefsStore = std::make_unique<PrefsStore>(defaults, 60'000);
        context.start();
        gate = std::make_unique<KeyboardQuietGate>(*prefsStore, context, &apps, clock);
    }

    // Works on a copy and sets it whole. The gate does not see the edit until a refresh has run.
    void editPrefs(const std::function<void(Prefs&)>& edit) {
        Prefs p = prefsStore->prefs();
        edit(p);
        prefsStore->setPrefs(std::move(p));
    }
    // Runs the event loop once: a queued refresh, if any, has run afterwards.
    static void drainEvents() { QCoreApplication::processEvents(); }

    // The members are declared in the order they depend on each other: the context monitor needs
    // the fakes before it, and the gate comes last so that it is destroyed before the store,
    // monitor, watcher and clock it was given.
    QTemporaryDir dir;
    ManualClock clock{1000, 1'700'000'000.0};
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<PrefsStore> prefsStore;
    FakeFrontAppWatcher apps;
    FakeMicrophoneMonitor microphone;
    ContextMonitor context{apps, microphone, 3600'000ms};
    std::unique_ptr<KeyboardQuietGate> gate;
};

// No refresh has run since the gate was built, so even switched-off preferences get a yes at
// first; the queued refresh corrects it.
TEST_F(KeyboardQuietGateTest, TheFirstAnswerIsTrueAndAsksForARefresh) {
    editPrefs([](Prefs& p) { p.enabled = false; });
    EXPECT_TRUE(gate->allowed());
    drainEvents();
    EXPECT_FALSE(gate->allowed());
}

TEST_F(KeyboardQuietGateTest, OnDemandRefreshesComeAtMostOnceASecond) {
    gate->allowed();
    drainEvents(); // the first refresh
    // Edited after the first refresh, so that a refresh coming too early would show up as a false.
    editPrefs([](Prefs& p) { p.enabled = false; });
    // Keys from another thread, within the second: no refresh, the cached answer stands.
    std::thread keys([&] {
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(gate->allowed());
    });
    keys.join();
    clock.advance(1.0);
    EXPECT_TRUE(gate->allowed());
    drainEvents();
    EXPECT_TRUE(gate->allowed()); // exactly one second is not more than one second
    clock.advance(0.01);
    EXPECT_TRUE(gate->allowed()); // queues the refresh, answers the cached value
    drainEvents();
    EXPECT_FALSE(gate->allowed());
}

TEST_F(KeyboardQuietGateTest, TheAnswerIsTheSoundPartOfTheQuietDecision) {
    // The defaults describe a state where nothing asks for quiet and sound is allowed, so each row
    // names just what it changes.
    struct Case {
        const char* what;
        bool enabled = true;
        std::vector<QuietRule> rules = {};
        bool quietOnCalls = false;
        bool microphoneInUse = false;
        bool ownMicrophone = false;
        bool callAppRunning = false;
        bool expected = true;
    };
    const std::vector<Case> cases{
        {.what = "nothing quiet"},
        {.what = "switched off", .enabled = false, .expected = false},
        {.what = "front app muted", .rules = {rule("org.gnome.Terminal", true, false)}, .expected = false},
        {.what = "front app only hides ripples", .rules = {rule("org.gnome.Terminal", false, true)}},
        {.what = "another app muted", .rules = {rule("org.mozilla.firefox", true, true)}},
        {.what = "in a call", .quietOnCalls = true, .microphoneInUse = true, .expected = false},
        {.what = "microphone in use, calls not quiet", .microphoneInUse = true},
        {.what = "own dictation, no call app", .quietOnCalls = true, .microphoneInUse = true, .ownMicrophone = true},
        {.what = "own dictation during a call",
         .quietOnCalls = true,
         .microphoneInUse = true,
         .ownMicrophone = true,
         .callAppRunning = true,
         .expected = false},
    };
    apps.activate(app("org.gnome.Terminal"));
    // The rows share one fixture, so every input is set again for each row, including the quit of
    // the call app; nothing carries over.
    for (const Case& c : cases) {
        editPrefs([&](Prefs& p) {
            p.enabled = c.enabled;
            p.quietRules = c.rules;
            p.quietOnCalls = c.quietOnCalls;
        });
        if (c.callAppRunning) apps.launch("us.zoom.Zoom");
        else apps.quit("us.zoom.Zoom");
        microphone.setInUse(c.microphoneInUse);
        context.setMicrophoneMonitoring(false);
        context.setMicrophoneMonitoring(true); // reads the microphone now
        context.setOwnMicrophoneActive(ContextMonitor::MicrophoneUser::recorder, c.ownMicrophone);
        // A direct refresh skips the once-a-second limit, which would hold it back here because
        // the clock stands still.
        gate->refresh();
        EXPECT_EQ(gate->allowed(), c.expected) << c.what;
    }
}

TEST_F(KeyboardQuietGateTest, WhileObservingPreferencesAndActivationsRefreshIt) {
    editPrefs([](Prefs& p) { p.quietRules = {rule("com.slack.Slack", true, false)}; });
    apps.activate(app("com.slack.Slack"));
    gate->observeActivation();
    EXPECT_TRUE(gate->observing());
    EXPECT_FALSE(gate->allowed()); // refreshed at once

    // Activations take effect without a turn of the event loop, whereas the preference changes
    // below need one.
    apps.activate(app("org.mozilla.firefox"));
    EXPECT_TRUE(gate->allowed());

    editPrefs([](Prefs& p) { p.enabled = false; });
    EXPECT_TRUE(processEventsUntil([&] { return !gate->allowed(); }));
    editPrefs([](Prefs& p) { p.enabled = true; });
    EXPECT_TRUE(processEventsUntil([&] { return gate->allowed(); }));

    // If this second call registered again, the single stopObserving below could leave one
    // registration alive and the last check would fail.
    gate->observeActivation(); // observes once
    gate->stopObserving();
    EXPECT_FALSE(gate->observing());
    apps.activate(app("com.slack.Slack"));
    editPrefs([](Prefs& p) { p.enabled = false; });
    drainEvents();
    EXPECT_TRUE(gate->allowed()); // not following any more; the cached answer stands
}

TEST_F(KeyboardQuietGateTest, WithoutAnAppWatcherTheContextMonitorsFrontAppCounts) {
    editPrefs([](Prefs& p) { p.quietRules = {rule("org.gnome.Terminal", true, false)}; });
    apps.activate(app("org.gnome.Terminal"));
    // This gate is given no watcher, so it must take the front app from the context monitor, which
    // still follows the fake. It needs its own refresh, as the fixture's gate is a separate
    // object.
    KeyboardQuietGate contextOnly(*prefsStore, context, nullptr, clock);
    contextOnly.refresh();
    EXPECT_FALSE(contextOnly.allowed());
    apps.activate(std::nullopt);
    contextOnly.refresh();
    EXPECT_TRUE(contextOnly.allowed()); // no front app: no rule applies
}

} // namespace
} // namespace tocka
