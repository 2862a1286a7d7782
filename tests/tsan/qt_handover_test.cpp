// Built only into the ThreadSanitizer test program: checks that handing work to another thread
// through Qt orders the two threads for the race detector (qt_handover.cpp), and that an access
// no hand-over orders is still reported.

#include "../app/event_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tocka {
namespace {

class HandoverEmitter : public QObject {
    Q_OBJECT
signals:
    void fired();
};

// Runs the given callable when it receives a posted event.
class HandoverEventTarget : public QObject {
public:
    std::function<void()> onEvent;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        onEvent();
        return true;
    }
};

// Hands `work` from the calling (worker) thread to `target`'s thread, the main thread.
struct HandoverWay {
    const char* name;
    std::function<void(HandoverEventTarget& target, HandoverEmitter& emitter, std::function<void()> work)> handOver;
};

std::string handoverPayload(int round) { return "a value long enough for the heap, round " + std::to_string(round); }

TEST(QtHandoverUnderTsan, WorkHandedToTheMainThreadSeesWhatTheWorkerWrote) {
    const HandoverWay ways[] = {
        {"queued invokeMethod",
         [](HandoverEventTarget& target, HandoverEmitter&, std::function<void()> work) {
             QMetaObject::invokeMethod(&target, std::move(work), Qt::QueuedConnection);
         }},
        {"zero-time single shot",
         [](HandoverEventTarget& target, HandoverEmitter&, std::function<void()> work) {
             QTimer::singleShot(0, &target, std::move(work));
         }},
        {"queued signal",
         [](HandoverEventTarget&, HandoverEmitter& emitter, std::function<void()>) { emit emitter.fired(); }},
        {"posted event",
         [](HandoverEventTarget& target, HandoverEmitter&, std::function<void()> work) {
             target.onEvent = std::move(work);
             QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
         }},
    };
    for (const HandoverWay& way : ways) {
        SCOPED_TRACE(way.name);
        for (int round = 0; round < 3; ++round) {
            HandoverEventTarget target;
            HandoverEmitter emitter;
            std::string payload; // written by the worker, read on the main thread
            std::string seen;    // main thread only
            bool arrived = false;
            auto work = [&] {
                seen = payload;
                arrived = true;
            };
            QObject::connect(&emitter, &HandoverEmitter::fired, &target, work, Qt::QueuedConnection);
            std::thread worker([&] {
                payload = handoverPayload(round);
                way.handOver(target, emitter, work);
            });
            ASSERT_TRUE(processEventsUntil([&] { return arrived; }, 60000));
            EXPECT_EQ(seen, handoverPayload(round));
            worker.join();
        }
    }
}

TEST(QtHandoverUnderTsan, BlockingCallerSeesWhatTheMainThreadWrote) {
    HandoverEventTarget target;
    std::string answer; // written on the main thread, read by the waiting worker
    std::atomic<bool> finished{false};
    std::size_t answerSize = 0;
    std::thread worker([&] {
        QMetaObject::invokeMethod(
            &target, [&] { answer = handoverPayload(7); }, Qt::BlockingQueuedConnection);
        answerSize = answer.size();
        finished = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return finished.load(); }, 60000));
    worker.join();
    EXPECT_EQ(answerSize, handoverPayload(7).size());
}

TEST(QtHandoverUnderTsan, PoolJobsAreOrderedWithTheirStartAndTheirEnd) {
    for (const bool waitExplicitly : {true, false}) {
        SCOPED_TRACE(waitExplicitly ? "waitForDone" : "pool destroyed");
        std::string input = handoverPayload(1); // main thread before start, job after
        std::string output;                     // job, then the main thread after the wait
        {
            QThreadPool pool;
            pool.start([&] { output = input + " done"; });
            if (waitExplicitly) {
                ASSERT_TRUE(pool.waitForDone(60000));
                EXPECT_EQ(output, handoverPayload(1) + " done");
            }
        }
        EXPECT_EQ(output, handoverPayload(1) + " done");
    }
}

// A write the worker makes after the hand-over is not ordered with the main thread's read: the
// detector must still report it (exit code 66 is ThreadSanitizer's own). The worker stays alive
// until the read, so nothing its end sets off (Qt's own clean-up signals) orders the two.
void readAfterTheHandOverWithoutOrder() {
    HandoverEventTarget target;
    std::string payload;
    int late = 0;
    std::atomic<int> lateWritten{0}; // relaxed on both sides: orders nothing
    std::atomic<int> lateRead{0};
    bool arrived = false;
    std::thread worker([&] {
        payload = handoverPayload(2);
        QMetaObject::invokeMethod(
            &target, [&] { arrived = !payload.empty(); }, Qt::QueuedConnection);
        late = 1;
        lateWritten.store(1, std::memory_order_relaxed);
        while (lateRead.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    });
    processEventsUntil([&] { return arrived; }, 60000);
    while (lateWritten.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    const int lateSeen = late;
    lateRead.store(1, std::memory_order_relaxed);
    worker.join();
    std::exit(lateSeen == 1 ? 0 : 1);
}

TEST(QtHandoverUnderTsan, AnAccessNoHandOverOrdersIsStillReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readAfterTheHandOverWithoutOrder(), testing::ExitedWithCode(66), "ThreadSanitizer: data race");
}

} // namespace
} // namespace tocka

#include "qt_handover_test.moc"
