/*
 * Checks how NotificationBus carries a named post to its observers. Each observer is tied to a
 * context object and is called on the main thread: at once if the post comes from there, or
 * through the event loop if it comes from another thread. Observers end with their context or by
 * removal, and both are respected up to the moment of delivery.
 */
#include "app/shell/notification_bus.h"

#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"

namespace tocka {
namespace {

// Runs the main thread's event loop until `done` or a generous deadline.
TEST(NotificationBus, DeliversNameObjectAndUserInfoToObserversOfThatNameOnly) {
    NotificationBus bus;
    // The observers below live as long as this object. Declared after the bus, it is destroyed
    // first.
    QObject context;
    std::vector<BusNotification> saved, modes;
    bus.observe("tocka.recording.saved", &context, [&](const BusNotification& n) { saved.push_back(n); });
    bus.observe("tocka.modeChanged", &context, [&](const BusNotification& n) { modes.push_back(n); });

    bus.post("tocka.recording.saved", QStringLiteral("/home/u/Videos/tocka/a.mov"));
    bus.post("tocka.modeChanged", QStringLiteral("deep-work"), {{"source", "mcp"}});
    bus.post("tocka.recording.started"); // nobody observes it

    // Posts on the main thread arrive before post() returns.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "tocka.recording.saved");
    EXPECT_EQ(saved[0].object.toString(), "/home/u/Videos/tocka/a.mov");
    EXPECT_TRUE(saved[0].userInfo.isEmpty());
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].object.toString(), "deep-work");
    EXPECT_EQ(modes[0].userInfo.value("source").toString(), "mcp");

    bus.post("tocka.modeChanged"); // a cleared mode: no object
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_FALSE(modes[1].object.isValid());
}

TEST(NotificationBus, PostFromAnotherThreadArrivesOnTheMainThread) {
    NotificationBus bus;
    QObject context;
    QThread* deliveredOn = nullptr;
    int deliveries = 0;
    bus.observe("tocka.recording.ended", &context, [&](const BusNotification&) {
        deliveredOn = QThread::currentThread();
        ++deliveries;
    });

    std::thread poster([&] { bus.post("tocka.recording.ended"); });
    // The post has returned once the thread is joined, and the main thread has not turned its
    // event loop since. A count of 0 therefore means the call is waiting in the queue.
    poster.join();
    EXPECT_EQ(deliveries, 0) << "a post from another thread is queued, not run on the poster's thread";

    ASSERT_TRUE(processEventsUntil([&] { return deliveries == 1; }));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(NotificationBus, ObserverDiesWithItsContextAndCanBeRemoved) {
    NotificationBus bus;
    auto shortLived = std::make_unique<QObject>();
    QObject longLived;
    int shortCalls = 0, longCalls = 0, removedCalls = 0;
    bus.observe("tocka.recording.willStart", shortLived.get(), [&](const BusNotification&) { ++shortCalls; });
    bus.observe("tocka.recording.willStart", &longLived, [&](const BusNotification&) { ++longCalls; });
    const auto removed = bus.observe("tocka.recording.willStart", &longLived, [&](const BusNotification&) { ++removedCalls; });

    // Reaches all three observers. The second post finds one without its context and one removed,
    // which leaves totals of 1, 1 and 2.
    bus.post("tocka.recording.willStart");
    shortLived.reset();
    bus.removeObserver(removed);
    bus.post("tocka.recording.willStart");

    EXPECT_EQ(shortCalls, 1);
    EXPECT_EQ(removedCalls, 1);
    EXPECT_EQ(longCalls, 2);
}

TEST(NotificationBus, QueuedPostSkipsAContextDestroyedBeforeDelivery) {
    NotificationBus bus;
    auto context = std::make_unique<QObject>();
    int calls = 0;
    bus.observe("tocka.recording.saved", context.get(), [&](const BusNotification&) { ++calls; });

    std::thread poster([&] { bus.post("tocka.recording.saved"); });
    poster.join();
    // The delivery is already queued when the context dies, so its lifetime has to be checked
    // again when the queue is processed.
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(NotificationBus, ACallbackMayRemoveAnotherObserverBeforeItsTurn) {
    NotificationBus bus;
    QObject context;
    int secondCalls = 0;
    // Captured by reference, because the first callback is written before the second observer has
    // an id.
    NotificationBus::ObserverId second = 0;
    bus.observe("tocka.modeChanged", &context, [&](const BusNotification&) { bus.removeObserver(second); });
    second = bus.observe("tocka.modeChanged", &context, [&](const BusNotification&) { ++secondCalls; });

    bus.post("tocka.modeChanged");
    // The first observer is called first and removes the second in the middle of the same post. A
    // removed observer must not be called even when the delivery has already begun.
    EXPECT_EQ(secondCalls, 0);
}

} // namespace
} // namespace tocka
