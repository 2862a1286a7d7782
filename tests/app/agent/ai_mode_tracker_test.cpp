#include "app/tools/ai/ai_mode_tracker.h"

#include <gtest/gtest.h>

#include "app/shell/hot_key_center.h"
#include "app/shell/window_registry.h"
#include "app/tools/modes/modes_tool.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "tests/app/agent/agent_alerts_rig.h"

namespace tocka {
namespace {

using AIModeTrackerTest = testing::AgentAlertsRig;

TEST_F(AIModeTrackerTest, FollowsAnnouncementsAfterStartOnly) {
    announceMode(QStringLiteral("quiet"));
    EXPECT_EQ(tracker.mode(), std::nullopt) << "an announcement before start is not seen";
    tracker.start();
    tracker.start(); // a second start registers nothing more
    int assignments = 0;
    QObject::connect(&tracker, &AIModeTracker::modeChanged, [&] { ++assignments; });

    const struct {
        QVariant object;
        std::optional<std::string> mode;
        bool sounds;
    } cases[] = {
        {QStringLiteral("quiet"), "quiet", false},
        {QStringLiteral("coding"), "coding", true},
        {QStringLiteral("Quiet"), "Quiet", true},
        {QStringLiteral("quiet"), "quiet", false},
        {QVariant(), std::nullopt, true},
        {QStringLiteral("quiet"), "quiet", false},
        {QVariant(7), std::nullopt, true},
    };
    int expectedAssignments = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object.toString().toStdString());
        announceMode(c.object);
        EXPECT_EQ(assignments, ++expectedAssignments);
        EXPECT_EQ(tracker.mode(), c.mode);
        EXPECT_EQ(tracker.shouldSound(), c.sounds);
    }
}

// Quiet switched on, then a restart: the modes tool announces the mode still on at its start,
// before the tracker listens. The tracker takes it from the modes tool all the same, so a link
// glows and is listed but plays nothing; the next announcement is followed as before.
TEST_F(AIModeTrackerTest, AfterARestartTheModeStillOnHolds) {
    FakeHotKeyGrabber grabber;
    HotKeyCenter hotKeys(grabber);
    WindowManager windows;
    const auto makeModes = [&] {
        return std::make_unique<ModesTool>(ModesTool::Services{[this]() -> PrefsStore& { return prefs; },
                                                               [&]() -> HotKeyCenter& { return hotKeys; },
                                                               [this]() -> NotificationBus& { return bus; },
                                                               [&]() -> WindowManager& { return windows; }},
                                           defaults);
    };
    {
        std::unique_ptr<ModesTool> before = makeModes();
        before->start();
        before->switchMode(*FocusMode::builtIn("quiet"));
    }
    std::unique_ptr<ModesTool> modes = makeModes();
    modeOnAtStart = [&] { return modes->activeID(); };
    int announced = 0;
    QObject counter;
    bus.observe(QString::fromLatin1(NotificationBus::modeChanged), &counter, [&](const BusNotification&) { ++announced; });
    modes->start(); // in tool order, before the AI tools
    ASSERT_EQ(announced, 1) << "the modes tool announces the mode still on";
    started(); // starts the tracker

    EXPECT_EQ(tracker.mode(), std::optional<std::string>("quiet"));
    EXPECT_FALSE(tracker.shouldSound());
    open({QStringLiteral("tocka://agent?agent=claude&event=stop")});
    EXPECT_EQ(tool->recent().size(), 1u);
    EXPECT_EQ(glows.size(), 1u);
    EXPECT_TRUE(played.empty()) << "a tone played in Quiet mode after a restart";

    // A request for an id no mode has: the modes tool keeps Quiet, the tracker echoes the id.
    bus.post(QString::fromLatin1(NotificationBus::modeChanged), QStringLiteral("no-such-mode"),
             QVariantMap{{QStringLiteral("source"), QStringLiteral("mcp")}});
    EXPECT_EQ(modes->activeID(), std::optional<std::string>("quiet"));
    EXPECT_EQ(tracker.mode(), std::optional<std::string>("no-such-mode"));

    modes->switchMode(std::nullopt);
    EXPECT_EQ(tracker.mode(), std::nullopt);
    EXPECT_TRUE(tracker.shouldSound());
}

TEST_F(AIModeTrackerTest, UsesTheClickSoundsQuietDecision) {
    tracker.start();
    context.start();
    EXPECT_TRUE(tracker.shouldSound());

    Prefs p = prefs.prefs();
    p.enabled = false;
    prefs.setPrefs(p);
    EXPECT_FALSE(tracker.shouldSound()) << "master switch off";
    p.enabled = true;

    // A front app whose rule only hides ripples does not silence; one that mutes does.
    p.quietRules = {QuietRule{"org.example.Ripples", "Ripples", false, true},
                    QuietRule{"org.example.Muted", "Muted", true, false}};
    prefs.setPrefs(p);
    apps.activate(AppInfo{QStringLiteral("org.example.Ripples"), QStringLiteral("Ripples")});
    ASSERT_TRUE(processEventsUntil([&] { return context.state().frontmostBundleID == "org.example.Ripples"; }));
    EXPECT_TRUE(tracker.shouldSound());
    apps.activate(AppInfo{QStringLiteral("org.example.Muted"), QStringLiteral("Muted")});
    ASSERT_TRUE(processEventsUntil([&] { return context.state().frontmostBundleID == "org.example.Muted"; }));
    EXPECT_FALSE(tracker.shouldSound());
    apps.activate(std::nullopt);

    // Another program records from the microphone while quiet on calls is on: a call.
    p.quietOnCalls = true;
    prefs.setPrefs(p);
    microphone.setInUse(true);
    context.setMicrophoneMonitoring(true);
    ASSERT_TRUE(processEventsUntil([&] { return context.state().microphoneInUse; }));
    EXPECT_FALSE(tracker.shouldSound());
    // Only tocka itself uses it, and no call app runs: no call.
    context.setOwnMicrophoneActive(ContextMonitor::MicrophoneUser::recorder, true);
    EXPECT_TRUE(tracker.shouldSound());
}

} // namespace
} // namespace tocka
