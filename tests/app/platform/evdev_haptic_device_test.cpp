/*
 * Runs the haptic device on a temporary folder in place of the real device folder, with plain
 * files as its nodes. One test scans files that cannot do force feedback; the other creates a node
 * after the device exists and waits for its arrival handler.
 */
#include "platform/linux/evdev_haptic_device.h"

#include <atomic>
#include <thread>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tocka {
namespace {

bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

TEST(EvdevHapticDevice, NodesWithoutForceFeedbackGiveNoDevice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(touch(dir.filePath("event0"))); // a plain file: no force-feedback bits
    ASSERT_TRUE(touch(dir.filePath("mouse0")));
    EvdevHapticDevice device(dir.path().toStdString());
    EXPECT_TRUE(device.scan().isEmpty());
    EXPECT_EQ(device.available(), Availability::no("no haptic device"));
    EXPECT_TRUE(device.pulseAll()) << "nothing open: nothing failed";

    EvdevHapticDevice missing(dir.filePath("absent").toStdString());
    EXPECT_TRUE(missing.scan().isEmpty());
}

TEST(EvdevHapticDevice, NewEventNodeCallsTheArrivalHandler) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EvdevHapticDevice device(dir.path().toStdString());
    // Atomic because the wait below runs no event loop, so the handler has to be called from
    // another thread. Declared after `device`, it is destroyed first, hence the handler is cleared
    // at the end.
    std::atomic<int> arrivals{0};
    device.setArrivalHandler([&] { ++arrivals; });

    ASSERT_TRUE(touch(dir.filePath("js0"))); // not an event node
    ASSERT_TRUE(touch(dir.filePath("event7")));
    QDeadlineTimer deadline(5000);
    while (arrivals.load() == 0 && !deadline.hasExpired()) std::this_thread::yield();
    EXPECT_GE(arrivals.load(), 1);
    device.setArrivalHandler({}); // before `arrivals` goes away
}

} // namespace
} // namespace tocka
