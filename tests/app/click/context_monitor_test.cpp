/*
 * Tests how the monitor folds app events and microphone readings into one State and reports its
 * changes through onChange. The fakes stand for the platform: activating, launching or quitting an
 * app reaches the monitor directly, while the microphone is read by a timer that runs only while
 * monitoring is switched on. Tests of app events therefore check reports at once, and tests of
 * polling must run the event loop. The monitor's own use of the microphone is kept apart from
 * State.
 */
#include "app/click/context_monitor.h"

#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_microphone_monitor.h"

namespace tocka {
namespace {

using State = ContextMonitor::State;
using namespace std::chrono_literals;

AppInfo app(const char* id, const char* name) { return AppInfo{QString::fromUtf8(id), QString::fromUtf8(name), {}, 0}; }

class ContextMonitorTest : public testing::Test {
protected:
    // Starts the monitor, then records every report from here on.
    void startAndObserve() {
        // onChange is set after start(), so the first picture is not among the reports and a test
        // counts from zero.
        monitor.start();
        monitor.onChange = [this](const State& s) { reports.push_back(s); };
    }

    FakeFrontAppWatcher apps;
    FakeMicrophoneMonitor microphone;
    // A short poll interval keeps the tests that wait for real timer firings quick. The monitor is
    // declared after the two fakes it is given, so it is destroyed before them.
    ContextMonitor monitor{apps, microphone, 20ms};
    std::vector<State> reports;
};

TEST_F(ContextMonitorTest, StartReadsTheFirstPictureOnce) {
    // These apps are there before start(), so the monitor has to read them itself; no later event
    // would tell it about them.
    apps.activate(app("org.mozilla.firefox", "Firefox"));
    apps.launch("us.zoom.Zoom");
    apps.launch("com.obsproject.Studio");
    monitor.start();
    monitor.start();
    EXPECT_EQ(apps.startCount(), 1);
    EXPECT_EQ(monitor.state(), (State{"org.mozilla.firefox", "Firefox", true, true, false}));
    EXPECT_EQ(microphone.readCount(), 0); // the microphone is polled only when asked
}

TEST_F(ContextMonitorTest, ActivationReportsIdThenName) {
    startAndObserve();
    apps.activate(app("org.gnome.Nautilus", "Files"));
    ASSERT_EQ(reports.size(), 2u);
    // A new app comes as two reports: first the new id with no name, then the name. A listener
    // thus does not see the new id paired with the previous app's name.
    EXPECT_EQ(reports[0], (State{"org.gnome.Nautilus", std::nullopt}));
    EXPECT_EQ(reports[1], (State{"org.gnome.Nautilus", "Files"}));

    reports.clear();
    apps.activate(app("org.gnome.Nautilus", "Files")); // the same app again
    EXPECT_TRUE(reports.empty());

    apps.activate(app("org.gnome.Nautilus", "Dateien")); // same id, another name
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].frontmostName, "Dateien");

    reports.clear();
    apps.activate(std::nullopt); // no active window
    // Losing the active window also takes two reports, and the last one is back to the default
    // State.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], State{});
}

TEST_F(ContextMonitorTest, KnownAppsSetTheRecorderAndCallFlags) {
    startAndObserve();
    apps.launch("org.gnome.TextEditor"); // in neither list
    EXPECT_TRUE(reports.empty());

    apps.launch("us.zoom.Zoom");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].callAppRunning);
    EXPECT_FALSE(reports[0].recorderRunning);

    apps.launch("com.obsproject.Studio");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[1].recorderRunning);

    reports.clear();
    apps.quit("us.zoom.Zoom");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].callAppRunning);
    EXPECT_TRUE(reports[0].recorderRunning);

    reports.clear();
    // Zoom has just quit, so a match that ignored case would set callAppRunning again and produce
    // a report.
    apps.launch("US.ZOOM.ZOOM"); // identities compare exactly
    EXPECT_TRUE(reports.empty());
}

TEST_F(ContextMonitorTest, MicrophonePollReadsAtOnceThenEveryInterval) {
    startAndObserve();
    microphone.setInUse(true);
    monitor.setMicrophoneMonitoring(true);
    EXPECT_EQ(microphone.readCount(), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].microphoneInUse);

    monitor.setMicrophoneMonitoring(true); // already polling: no reading, no second timer
    EXPECT_EQ(microphone.readCount(), 1);

    microphone.setInUse(false);
    QElapsedTimer waited;
    waited.start();
    while (reports.size() < 2 && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The first reading gave one report and the change to free the second. Polls that find the
    // same value add none.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].microphoneInUse);
}

TEST_F(ContextMonitorTest, StoppingThePollReportsTheMicrophoneFree) {
    startAndObserve();
    microphone.setInUse(true);
    monitor.setMicrophoneMonitoring(true);
    reports.clear();
    // The fake microphone is still in use here. The report comes from switching the poll off,
    // since a reading that is no longer refreshed must not stay true.
    monitor.setMicrophoneMonitoring(false);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].microphoneInUse);
    EXPECT_FALSE(monitor.microphoneMonitoring());

    // 100 ms is five poll intervals of 20 ms, so a timer left running would raise the count.
    const int reads = microphone.readCount();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(microphone.readCount(), reads); // no more polls
    monitor.setMicrophoneMonitoring(false);   // off again: nothing to report
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ContextMonitorTest, WithoutAMicrophoneItStaysFree) {
    startAndObserve();
    microphone.setAvailability(Availability::no(QStringLiteral("No microphone")));
    // With no microphone available, switching the poll on leaves State as it was, and so nothing
    // is reported.
    monitor.setMicrophoneMonitoring(true);
    EXPECT_FALSE(monitor.state().microphoneInUse);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ContextMonitorTest, OwnMicrophoneUseIsKeptButNotReported) {
    startAndObserve();
    using User = ContextMonitor::MicrophoneUser;
    // Use is kept per user, and ownMicrophoneActive() holds while at least one user is active. A
    // single shared flag would be cleared by the prompt that ends first.
    monitor.setOwnMicrophoneActive(User::recorder, true);
    EXPECT_TRUE(monitor.ownMicrophoneActive());
    // A prompt that ends during a recording leaves the recording's use standing.
    monitor.setOwnMicrophoneActive(User::voicePrompt, true);
    monitor.setOwnMicrophoneActive(User::voicePrompt, false);
    EXPECT_TRUE(monitor.ownMicrophoneActive());
    monitor.setOwnMicrophoneActive(User::recorder, false);
    EXPECT_FALSE(monitor.ownMicrophoneActive());
    EXPECT_TRUE(reports.empty());
}

} // namespace
} // namespace tocka
