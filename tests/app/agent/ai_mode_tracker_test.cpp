#include "app/tools/ai/ai_mode_tracker.h"

#include <gtest/gtest.h>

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
    context.setOwnMicrophoneActive(true);
    EXPECT_TRUE(tracker.shouldSound());
}

} // namespace
} // namespace tocka
