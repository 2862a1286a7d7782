/*
 * Tests how click counts and one-time events get from the reporter to the web API. Clicks wait in
 * a queue backed by shared storage; start(), flush() and a timer try to send them in batches, held
 * back by an hour limit that runs on a manual clock. One-time events take their own path and
 * record success as a flag in the prefs. Sending goes on in the background, so a test waits with
 * waitForIdle() before it reads the final counts, and runs the event loop as well where it checks
 * a prefs flag.
 */
#include "app/click/click_reporter.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/fake_web_server.h"

#include "app/prefs/prefs_store.h"
#include "core/foundation/defaults_store.h"

namespace tocka {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// "<path> <body>" of each request the reporter sent.
std::vector<std::string> sent(FakeWebServer& server) {
    std::vector<std::string> lines;
    // Cuts scheme and host off the URL. Without "/api/" in it, find() gives npos and substr()
    // throws, so a request to an unexpected path fails the test.
    for (const HTTPRequest& r : server.requests()) lines.push_back(r.url.substr(r.url.find("/api/")) + " " + r.body);
    return lines;
}

class ClickReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_shared<DefaultsStore>(std::filesystem::path(dir.path().toStdString()) / "defaults.json", 3600);
        prefsStore = std::make_unique<PrefsStore>(defaults, 60'000);
    }
    // Releases requests still held back when a test returns early on a failed ASSERT after closing
    // the server.
    void TearDown() override { server->setOpen(true); }

    void allowCounters(bool allow) {
        Prefs p = prefsStore->prefs();
        p.shareAnonymousCounters = allow;
        prefsStore->setPrefs(p);
    }
    // The default interval of ten minutes is far longer than a test runs, so click batches come
    // from start() or an explicit flush(); tests of the timer pass a few milliseconds. Pending
    // clicks must be put into the storage before this call, because the new reporter's queue
    // begins with them.
    std::unique_ptr<ClickReporter> makeReporter(int intervalMs = 600'000) {
        return std::make_unique<ClickReporter>(*prefsStore, storage,
                                               APIClient(*URL::parse("https://tocka.example"), server->transport()),
                                               clock, intervalMs);
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<PrefsStore> prefsStore;
    std::shared_ptr<InMemoryClickReportStorage> storage = std::make_shared<InMemoryClickReportStorage>();
    ManualClock clock{1000, 1'700'000'000.0};
    std::shared_ptr<FakeWebServer> server = FakeWebServer::make(HTTPResponse{200, "{}"});
};

TEST_F(ClickReporterTest, WithCountersOffNothingIsCountedOrSent) {
    allowCounters(false);
    storage->setPendingClicks(3000);
    auto reporter = makeReporter(10);
    EXPECT_EQ(storage->pendingClicks(), 0); // a queue made switched off drops what was pending

    reporter->start();
    reporter->queue().record(1);
    reporter->sendOneTimeEvent(TelemetryEvent::firstOpen);
    // The predicate stays false, so the call runs events for its whole time limit instead of
    // returning early.
    processEventsUntil([] { return false; }, 60); // several timer firings
    EXPECT_TRUE(reporter->waitForIdle(5));
    EXPECT_THAT(sent(*server), IsEmpty());
    EXPECT_EQ(reporter->queue().pendingClicks(), 0);
}

TEST_F(ClickReporterTest, SendsAtMostOneBatchAnHourAndDrainsABacklog) {
    storage->setPendingClicks(350'000);
    auto reporter = makeReporter();
    reporter->start();
    ASSERT_TRUE(reporter->waitForIdle(5));
    // One batch carries at most 200000 clicks: 350000 - 200000 leaves 150000.
    EXPECT_EQ(reporter->queue().pendingClicks(), 150'000);
    EXPECT_EQ(storage->lastReportAt(), clock.now());

    reporter->queue().record(7);
    clock.advance(3599);
    reporter->flush(); // within the hour: nothing
    ASSERT_TRUE(reporter->waitForIdle(5));
    // Makes it exactly 3600 s since the first batch, which is enough. The second batch takes the
    // 150000 left over plus the 7 recorded since.
    clock.advance(1);
    reporter->flush();
    ASSERT_TRUE(reporter->waitForIdle(5));
    EXPECT_THAT(sent(*server), ElementsAre("/api/telemetry/clicks {\"clicks\":200000}",
                                               "/api/telemetry/clicks {\"clicks\":150007}"));
    EXPECT_EQ(reporter->queue().pendingClicks(), 0);
}

TEST_F(ClickReporterTest, AFailedReportKeepsTheClicksAndIsRetriedAnHourLater) {
    storage->setPendingClicks(500);
    // Answers are used up in order: the report at start() gets the transport error, the one an
    // hour later the 500, and the third falls back to the 200 the server was made with.
    server->answer(TransportError{"no route to host"});
    server->answer(HTTPResponse{500, "{\"error\":{\"code\":\"server_error\"}}"});
    auto reporter = makeReporter();
    reporter->start();
    ASSERT_TRUE(reporter->waitForIdle(5));
    EXPECT_EQ(reporter->queue().pendingClicks(), 500);

    clock.advance(3600);
    reporter->flush();
    ASSERT_TRUE(reporter->waitForIdle(5));
    clock.advance(1800);
    reporter->flush(); // half an hour after the second failure: held back
    ASSERT_TRUE(reporter->waitForIdle(5));
    clock.advance(1800);
    reporter->flush();
    ASSERT_TRUE(reporter->waitForIdle(5));
    // Two failures and one success. A failed attempt starts the hour anew just as a success does,
    // so the flush after 1800 s added no request.
    EXPECT_EQ(sent(*server).size(), 3u);
    EXPECT_EQ(reporter->queue().pendingClicks(), 0);
}

TEST_F(ClickReporterTest, NothingLeavesForABaseURLThatIsNeitherHttpsNorThisMachine) {
    storage->setPendingClicks(40);
    // Built by hand because makeReporter() uses an https address, which is allowed to send.
    ClickReporter reporter(*prefsStore, storage, APIClient(*URL::parse("http://tocka.example"), server->transport()),
                           clock);
    reporter.start();
    reporter.sendOneTimeEvent(TelemetryEvent::firstOpen);
    ASSERT_TRUE(reporter.waitForIdle(5));
    // Lets a result queued for this thread arrive, so the flag is not false merely because no
    // events have run.
    QCoreApplication::processEvents();
    EXPECT_THAT(sent(*server), IsEmpty());
    EXPECT_EQ(reporter.queue().pendingClicks(), 40);
    EXPECT_FALSE(prefsStore->prefs().firstOpenSent);
}

TEST_F(ClickReporterTest, TheTimerReportsWhatWasCountedSinceStart) {
    auto reporter = makeReporter(20);
    reporter->start();
    // No events run between the two calls, so the timer finds both clicks and they go out in one
    // batch.
    reporter->queue().record(1);
    reporter->queue().record(1);
    ASSERT_TRUE(processEventsUntil([&] { return !sent(*server).empty(); }));
    ASSERT_TRUE(reporter->waitForIdle(5));
    EXPECT_THAT(sent(*server), ElementsAre("/api/telemetry/clicks {\"clicks\":2}"));
}

TEST_F(ClickReporterTest, FlushReturnsWithoutWaitingForTheNetwork) {
    storage->setPendingClicks(10);
    server->setOpen(false); // every request hangs until opened
    auto reporter = makeReporter();
    reporter->start();
    reporter->queue().record(1); // the tap thread's path never waits either
    ASSERT_TRUE(processEventsUntil([&] { return sent(*server).size() == 1; }));
    EXPECT_FALSE(reporter->waitForIdle(0.05));

    server->setOpen(true);
    ASSERT_TRUE(reporter->waitForIdle(5));
    // The batch held the 10 clicks pending at start(). The click recorded while it was under way
    // stays counted, and the hour limit keeps it from following at once.
    EXPECT_EQ(reporter->queue().pendingClicks(), 1);
}

TEST_F(ClickReporterTest, OneTimeEventsAreSentOncePerInstallAndRetriedAfterAFailure) {
    struct Case {
        TelemetryEvent event;
        std::string request;
        bool Prefs::*flag;
        bool Prefs::*otherFlag;
    };
    const Case cases[] = {
        {TelemetryEvent::firstOpen, "/api/telemetry {\"event\":\"first_open\"}", &Prefs::firstOpenSent,
         &Prefs::permissionGrantedSent},
        {TelemetryEvent::permissionGranted, "/api/telemetry {\"event\":\"permission_granted\"}",
         &Prefs::permissionGrantedSent, &Prefs::firstOpenSent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Gives each case a new prefs store; a flag left set by the case before would suppress the
        // event and break the otherFlag check.
        SetUp();
        server->clear();
        auto reporter = makeReporter();

        server->answer(TransportError{"offline"});
        reporter->sendOneTimeEvent(c.event);
        ASSERT_TRUE(reporter->waitForIdle(5));
        QCoreApplication::processEvents();
        EXPECT_FALSE(prefsStore->prefs().*(c.flag)); // failed: tried again at the next trigger

        // The clock has not moved since the failure: the hour limit of click batches does not
        // apply to one-time events.
        reporter->sendOneTimeEvent(c.event);
        ASSERT_TRUE(processEventsUntil([&] { return prefsStore->prefs().*(c.flag); }));
        EXPECT_FALSE(prefsStore->prefs().*(c.otherFlag));

        reporter->sendOneTimeEvent(c.event); // already sent: nothing more
        ASSERT_TRUE(reporter->waitForIdle(5));
        EXPECT_THAT(sent(*server), ElementsAre(c.request, c.request));
    }
}

} // namespace
} // namespace tocka
