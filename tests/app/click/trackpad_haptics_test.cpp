/*
 * Runs the haptics service over a fake device and a hand-set clock, and counts pulses, scans and
 * dropped work. In manual mode queued work waits for runDue, so a test queues something, sets the
 * time and then looks at the counters. The fixture's make returns a service whose first scan is
 * done, and at sets a time and runs what is due by then. The last test does without the fixture
 * and lets the service work on its own thread, bounded by a deadline.
 */
#include "app/click/trackpad_haptics.h"

#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include "platform/fake/fake_haptic_device.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

HapticSettings on() {
    HapticSettings s;
    s.enabled = true;
    s.clicks = true;
    return s;
}

struct TrackpadHapticsTest : ::testing::Test {
    // A service on the manual queue; `attached` are the devices its first scan finds.
    void make(const QStringList& attached, const HapticSettings& settings = on()) {
        device.setAttached(attached);
        haptics = std::make_unique<TrackpadHaptics>(device, clock, TrackpadHaptics::Mode::manual);
        // Queued ahead of the run below, so the service already has its settings when make
        // returns.
        haptics->updateSettings(settings);
        haptics->runDue();
        // No event loop runs in these tests, so whatever was posted to the service has to be
        // delivered by hand before a test looks.
        QCoreApplication::sendPostedEvents(haptics.get());
    }
    // Moves the clock to `seconds` after the start and runs what is due.
    void at(double seconds) {
        // The time is absolute, not a step: at(0) runs queued work without moving the clock from
        // its start at 1000.
        clock.setUptime(1000.0 + seconds);
        haptics->runDue();
        QCoreApplication::sendPostedEvents(haptics.get());
    }

    FakeHapticDevice device;
    ManualClock clock{1000.0};
    // Declared after the device and the clock so that it is destroyed before them; it works on
    // both by reference.
    std::unique_ptr<TrackpadHaptics> haptics;
};

TEST_F(TrackpadHapticsTest, PulsesEveryOpenDeviceAndPublishesTheirNames) {
    device.setAttached({"Touchpad A", "Touchpad B"});
    haptics = std::make_unique<TrackpadHaptics>(device, clock, TrackpadHaptics::Mode::manual);
    int changed = 0;
    QObject::connect(haptics.get(), &TrackpadHaptics::devicesChanged, [&] { ++changed; });
    // Two devices are attached, but the first scan has not run yet.
    EXPECT_FALSE(haptics->available());
    haptics->updateSettings(on());
    at(0);
    EXPECT_EQ(haptics->devices(), QStringList({"Touchpad A", "Touchpad B"}));
    EXPECT_TRUE(haptics->available());
    EXPECT_EQ(changed, 1);

    haptics->handleEvent(HapticEvent::click(), false);
    EXPECT_EQ(device.pulseCount(), 0) << "the caller only queues";
    at(0);
    EXPECT_EQ(device.pulseCount(), 2);
    EXPECT_EQ(device.scanCount(), 1);
}

TEST_F(TrackpadHapticsTest, EventTimeIsTakenWhenTheEventArrivesNotWhenItRuns) {
    make({"Touchpad"});
    haptics->handleEvent(HapticEvent::click(), false);
    // 1/64 s is exact in binary, so two steps make exactly 0.03125 s. The third click is only
    // 0.015625 s after the second; it plays because the gap counts from the last click that was
    // played, not from the dropped one.
    clock.advance(0.015625);
    haptics->handleEvent(HapticEvent::click(), false); // under the 0.03 s gap: dropped
    clock.advance(0.015625);
    haptics->handleEvent(HapticEvent::click(), false); // 0.03125 after the first: played
    at(1.0);                                           // all three run late, together
    EXPECT_EQ(device.pulseCount(), 2);
}

TEST_F(TrackpadHapticsTest, DoublePulsePlaysItsSecondPulseLater) {
    HapticSettings s = on();
    s.flourishes = true;
    make({"Touchpad"}, s);
    haptics->handleEvent(HapticEvent::doubleClick(), false);
    at(0);
    EXPECT_EQ(device.pulseCount(), 1);
    at(0.0625);
    EXPECT_EQ(device.pulseCount(), 1);
    // Goes back to the start so that the clock reads exactly the start plus the spacing: the
    // second pulse is due at that very moment, not just after it.
    clock.setUptime(1000.0);
    clock.advance(HapticPlanner::pulseSpacing);
    haptics->runDue();
    EXPECT_EQ(device.pulseCount(), 2);
    EXPECT_EQ(haptics->pendingTasks(), 0u);
}

TEST_F(TrackpadHapticsTest, WithNoDeviceThePulseIsDroppedAndRescansAreSpacedTenSeconds) {
    make({});
    EXPECT_EQ(haptics->available(), Availability::no("no haptic device"));
    haptics->handleEvent(HapticEvent::click(), false);
    at(5);
    EXPECT_EQ(haptics->droppedPulses(), 1u);
    EXPECT_EQ(device.scanCount(), 1) << "5 s after the last scan: no new scan";

    haptics->handleEvent(HapticEvent::click(), false);
    at(10);
    EXPECT_EQ(device.scanCount(), 1) << "exactly 10 s is not more than 10 s";

    device.setAttached({"Touchpad"}); // found by the next scan, not by itself
    // Moves the clock before the click arrives, since an event keeps its arrival time; the next
    // call runs it at the same instant.
    at(10.5);
    haptics->handleEvent(HapticEvent::click(), false);
    at(10.5);
    EXPECT_EQ(device.scanCount(), 2);
    EXPECT_EQ(device.pulseCount(), 1) << "the rescan found it in time for this pulse";
    // The two drops are the clicks run at 5 s and 10 s; the third found a device.
    EXPECT_EQ(haptics->droppedPulses(), 2u);
    EXPECT_TRUE(haptics->available());
}

TEST_F(TrackpadHapticsTest, FailedPulseRescansAndArrivalScansAgain) {
    make({"Touchpad"});
    device.setAttached({}); // unplugged
    haptics->handleEvent(HapticEvent::click(), false);
    // Only 1 s after the first scan: the ten-second spacing does not hold back the rescan that
    // follows a failed pulse.
    at(1);
    EXPECT_EQ(device.scanCount(), 2) << "the failed pulse rescanned";
    EXPECT_EQ(haptics->devices(), QStringList());
    EXPECT_FALSE(haptics->available());

    haptics->handleEvent(HapticEvent::click(), false);
    at(6);
    EXPECT_EQ(device.scanCount(), 2) << "5 s after that scan";
    haptics->handleEvent(HapticEvent::click(), false);
    at(12.5);
    EXPECT_EQ(device.scanCount(), 3) << "11.5 s after it";

    device.plugIn("Touchpad");
    at(12.5);
    EXPECT_EQ(device.scanCount(), 4) << "a new device makes the service look again";
    EXPECT_EQ(haptics->devices(), QStringList({"Touchpad"}));
    haptics->handleEvent(HapticEvent::click(), false);
    at(12.5);
    EXPECT_EQ(device.pulseCount(), 1);
}

TEST_F(TrackpadHapticsTest, TestPatternPlaysSevenPulsesWhateverTheSettings) {
    make({"Touchpad"}, HapticSettings{}); // switched off
    haptics->handleEvent(HapticEvent::click(), false);
    at(0);
    EXPECT_EQ(device.pulseCount(), 0);

    haptics->testPulse();
    struct Step {
        double at;
        int pulses;
    };
    // Each row gives the total by that time: five pulses up to 0.5 s, a pause in which 0.875 s
    // still shows five, then the last two.
    for (const Step step : {Step{0, 1}, {0.125, 2}, {0.25, 3}, {0.375, 4}, {0.5, 5}, {0.875, 5}, {0.9375, 6}, {1.0, 7}}) {
        at(step.at);
        EXPECT_EQ(device.pulseCount(), step.pulses) << "at " << step.at;
    }
    EXPECT_EQ(haptics->pendingTasks(), 0u);
}

TEST_F(TrackpadHapticsTest, NewSettingsKeepTheNotchCount) {
    HapticSettings s = on();
    s.scrollEvery = 2;
    make({"Touchpad"}, s);
    haptics->handleEvent(HapticEvent::scroll(1), false);
    at(0);
    EXPECT_EQ(device.pulseCount(), 0);
    s.clicks = false;
    haptics->updateSettings(s);
    // One notch was counted before the update. Had the update cleared the count, this would be the
    // first of two again and stay silent.
    haptics->handleEvent(HapticEvent::scroll(1), false);
    at(0);
    EXPECT_EQ(device.pulseCount(), 1) << "the second notch pulses as it would have anyway";
}

TEST_F(TrackpadHapticsTest, FullQueueDropsEventsButKeepsSettingsAndTheQueueBounded) {
    make({"Touchpad"});
    const std::size_t extra = 5;
    for (std::size_t i = 0; i < TrackpadHaptics::kQueueCapacity + extra; ++i)
        haptics->handleEvent(HapticEvent::click(), false);
    EXPECT_EQ(haptics->pendingTasks(), TrackpadHaptics::kQueueCapacity);
    EXPECT_EQ(haptics->droppedEvents(), extra);

    haptics->updateSettings(HapticSettings{}); // not an event: never dropped
    EXPECT_EQ(haptics->pendingTasks(), TrackpadHaptics::kQueueCapacity + 1);
    at(0);
    EXPECT_EQ(device.pulseCount(), 1) << "the burst shares one instant: the gap lets one through";
    haptics->handleEvent(HapticEvent::click(), false);
    at(1);
    EXPECT_EQ(device.pulseCount(), 1) << "the settings queued behind the burst took effect";
}

TEST(TrackpadHapticsThread, PlaysOnItsOwnThreadAndStopsWithPendingWork) {
    FakeHapticDevice device;
    device.setAttached({"Touchpad"});
    {
        TrackpadHaptics haptics(device);
        haptics.updateSettings(on());
        haptics.handleEvent(HapticEvent::click(), false);
        // If no pulse comes, the wait ends after 5 s and the check below fails instead of the test
        // hanging.
        QDeadlineTimer deadline(5000);
        while (device.pulseCount() < 1 && !deadline.hasExpired()) std::this_thread::yield();
        EXPECT_EQ(device.pulseCount(), 1);
        haptics.testPulse(); // still pending when the service goes away
    }
    // The click and the whole seven-pulse pattern would make 8, so fewer shows that destroying the
    // service cut the pattern short.
    EXPECT_LT(device.pulseCount(), 8);
    device.plugIn("Another"); // no handler any more: nothing runs
}

} // namespace
} // namespace tocka
