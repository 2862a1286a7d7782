/*
 * Runs the updater against a fake web server, a manual clock and a test signing key. A check
 * fetches the signed feed off the main thread and its result arrives through the event loop, so
 * the tests process events until the updater is no longer checking or a signal was logged. They
 * then compare the published release, the error and the last check date. Only an accepted feed
 * changes the release or the date; a refused one sets the error and leaves both alone. The date is
 * kept in the defaults store, through which a new updater learns when its next automatic check is
 * due.
 */
#include "app/shell/update_service.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/fake_web_server.h"
#include "tests/app/opened_url_catcher.h"

#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "tests/unit/update/test_signing_key.h"

namespace tocka {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Returns the unsigned feed text. The arguments are pasted into the JSON unescaped, so they must
// not contain quotes or backslashes.
std::string feedFor(const std::string& version, const std::string& url = "https://tocka.app/download/0.3.0") {
    return R"({"version": ")" + version + R"(", "date": "2027-01-10", "title": "Quieter scrolls", )" +
           R"("notes": ["Softer ticks."], "downloadURL": ")" + url + "\"}";
}

// "<method> <address>" of each request the updater made.
std::vector<std::string> fetched(FakeWebServer& server) {
    std::vector<std::string> lines;
    for (const HTTPRequest& r : server.requests()) lines.push_back(r.method + " " + r.url);
    return lines;
}

// Counts the change announcements and records each finished check's `userInitiated`.
struct SignalLog {
    explicit SignalLog(Updater& updater) {
        QObject::connect(&updater, &Updater::changed, [this] { ++changes; });
        QObject::connect(&updater, &Updater::checkFinished, [this](bool user) { finished.push_back(user); });
    }
    int changes = 0;
    std::vector<bool> finished;
};


const char* const kFeedURL = "https://updates.tocka.app/feed.json";

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_shared<DefaultsStore>(std::filesystem::path(dir.path().toStdString()) / "defaults.json", 3600);
        // Requests run off the main thread, so the sink takes a lock before it appends a line.
        setLogSinkForTesting([this](std::string_view line) {
            std::lock_guard guard(logLock);
            logLines.emplace_back(line);
        });
    }
    void TearDown() override {
        // A test that ends early on a failed ASSERT may leave a request waiting at the closed
        // server, and opening it lets that request finish. The sink captures the fixture and must
        // be removed before the fixture is gone.
        server->setOpen(true);
        setLogSinkForTesting({});
    }

    // Automatic checks stay out of the way unless a test asks for them.
    std::unique_ptr<Updater> makeUpdater(UpdaterSchedule schedule = {3'600'000, 3'600'000}) {
        return std::make_unique<Updater>(UpdateConfig{*URL::parse(kFeedURL), signer.publicKey()}, defaults,
                                         server->transport(), "0.2.0", clock, schedule);
    }
    bool finish(Updater& updater) {
        return processEventsUntil([&] { return !updater.isChecking(); });
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    // Answers with status 500 until a test supplies something else, so an unprepared check fails.
    std::shared_ptr<FakeWebServer> server = FakeWebServer::make(HTTPResponse{500, ""});
    testing::TestSigningKey signer;
    ManualClock clock{1000, 1'800'000'000.0};
    std::mutex logLock;
    std::vector<std::string> logLines;
};

TEST_F(UpdaterTest, WithoutAFeedItIsUnavailableAndSaysWhyOnce) {
    const std::string reason = "No update feed is configured for this build.";
    Updater updater(reason, defaults, server->transport(), "0.2.0", clock, {0, 0});
    SignalLog signals_(updater);
    EXPECT_FALSE(updater.startError());

    updater.start();
    EXPECT_EQ(updater.startError(), reason);
    // A failed start is announced like any other change, so that listeners can show the reason.
    EXPECT_EQ(signals_.changes, 1);
    EXPECT_THAT(logLines, ElementsAre("tocka: updater did not start: No update feed is configured for this build."));

    updater.start(); // never retried, never logged again
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.checkForUpdates();
    processEventsUntil([] { return false; }, 50); // automatic checks would be due at once
    EXPECT_THAT(server->requests(), IsEmpty());
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_EQ(updater.startError(), reason);
    EXPECT_FALSE(updater.lastUpdateCheckDate());
}

TEST_F(UpdaterTest, TheAppsUpdaterFollowsTheBuildSettings) {
    Updater updater(defaults);
    updater.start();
    // Resolves the same build settings as the updater and accepts either outcome, so the test
    // holds for builds with and without a feed.
    auto config = UpdateConfig::resolve(AppConfig::builtInInfo());
    if (const auto* reason = std::get_if<std::string>(&config)) {
        EXPECT_EQ(updater.startError(), *reason);
        EXPECT_THAT(logLines, ElementsAre("tocka: updater did not start: " + *reason));
    } else {
        EXPECT_FALSE(updater.startError());
        EXPECT_THAT(logLines, IsEmpty());
    }
}

TEST_F(UpdaterTest, ACheckPublishesOnlyAVerifiedNewerRelease) {
    auto updater = makeUpdater();
    SignalLog signals_(*updater);
    EXPECT_FALSE(updater->canCheckForUpdates()); // not started yet
    updater->start();
    EXPECT_FALSE(updater->startError());
    ASSERT_TRUE(updater->canCheckForUpdates());

    // A newer release: published with its page; the check counts as done.
    server->setOpen(false);
    // The server is closed at this point, which keeps the request pending and makes the checking
    // state observable until it is opened again.
    server->answer(HTTPResponse{200, signer.signedEnvelope(feedFor("0.3.0"))});
    updater->checkForUpdates();
    EXPECT_TRUE(updater->isChecking());
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates(); // ignored while one runs
    server->setOpen(true);
    ASSERT_TRUE(finish(*updater));
    ASSERT_TRUE(updater->availableUpdate());
    EXPECT_EQ(updater->availableUpdate()->version, "0.3.0");
    EXPECT_EQ(updater->availableUpdate()->downloadURL.toString(), "https://tocka.app/download/0.3.0");
    EXPECT_FALSE(updater->lastCheckError());
    EXPECT_EQ(updater->lastUpdateCheckDate(), clock.now());
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_THAT(signals_.finished, ElementsAre(true));

    // A feed signed by another key claiming a newer release: refused; the earlier, verified
    // answer stands and the last check date does not move.
    clock.advance(60);
    server->answer(HTTPResponse{200, testing::TestSigningKey().signedEnvelope(feedFor("9.0.0"))});
    updater->checkForUpdates();
    ASSERT_TRUE(finish(*updater));
    EXPECT_EQ(updater->lastCheckError(), SignedUpdateFeed::message(UpdateFeedError::invalidSignature));
    EXPECT_EQ(updater->availableUpdate()->version, "0.3.0");
    // The clock moved on by 60 seconds since the accepted check, so a date touched by the refused
    // one would differ.
    EXPECT_EQ(updater->lastUpdateCheckDate(), clock.now() - 60);

    // A signed feed whose page is not https: refused the same way.
    server->answer(HTTPResponse{200, signer.signedEnvelope(feedFor("9.0.0", "http://tocka.app/download"))});
    updater->checkForUpdates();
    ASSERT_TRUE(finish(*updater));
    EXPECT_EQ(updater->lastCheckError(), SignedUpdateFeed::message(UpdateFeedError::insecureDownloadURL));
    EXPECT_EQ(updater->availableUpdate()->version, "0.3.0");

    // The running version itself: nothing to offer any more.
    server->answer(HTTPResponse{200, signer.signedEnvelope(feedFor("0.2.0"))});
    updater->checkForUpdates();
    ASSERT_TRUE(finish(*updater));
    EXPECT_FALSE(updater->availableUpdate());
    EXPECT_FALSE(updater->lastCheckError());
    EXPECT_EQ(updater->lastUpdateCheckDate(), clock.now());

    // Five calls were made but only four requests went out: the call during the first check was
    // dropped, not queued.
    EXPECT_THAT(fetched(*server), ElementsAre("GET https://updates.tocka.app/feed.json", "GET https://updates.tocka.app/feed.json",
                                                "GET https://updates.tocka.app/feed.json", "GET https://updates.tocka.app/feed.json"));
    EXPECT_TRUE(server->allOffMainThread());
    EXPECT_THAT(logLines, IsEmpty());
}

TEST_F(UpdaterTest, OpensOnlyThePageOfAVerifiedUpdate) {
    OpenedUrlCatcher browser;
    // Both schemes are caught, so that a page opened over plain http would show up in the list
    // too. The handlers apply to the whole process and are therefore removed again before the
    // result is compared.
    QDesktopServices::setUrlHandler("https", &browser, "open");
    QDesktopServices::setUrlHandler("http", &browser, "open");
    auto updater = makeUpdater();
    updater->start();
    EXPECT_FALSE(updater->openDownloadPage()); // nothing found yet

    server->answer(HTTPResponse{200, signer.signedEnvelope(feedFor("0.3.0"))});
    updater->checkForUpdates();
    ASSERT_TRUE(finish(*updater));
    EXPECT_TRUE(updater->openDownloadPage());
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    EXPECT_THAT(browser.opened, ElementsAre(QUrl("https://tocka.app/download/0.3.0")));
}

TEST_F(UpdaterTest, AutomaticChecksRunOnTheirScheduleAndNotMoreOften) {
    // Never checked: the first check waits for the start-up delay, then runs on its own. It
    // fails, and is not retried before a whole interval has passed.
    {
        // The schedule holds the interval and then the start-up delay, both in milliseconds: 60
        // seconds and 30 milliseconds. The later wait of 150 spans several start-up delays but
        // only a fraction of the interval, so a retry by delay would be noticed.
        auto updater = makeUpdater({60'000, 30});
        SignalLog signals_(*updater);
        updater->start();
        EXPECT_THAT(server->requests(), IsEmpty());
        ASSERT_TRUE(processEventsUntil([&] { return !signals_.finished.empty(); }));
        EXPECT_THAT(signals_.finished, ElementsAre(false));
        EXPECT_EQ(updater->lastCheckError(), "The update server returned an error (500).");
        processEventsUntil([] { return false; }, 150);
        EXPECT_EQ(server->requests().size(), 1u);
    }

    // A check a moment ago: the next is due an interval after it.
    defaults->setDate(Updater::kLastCheckDateKey, clock.now() - 59.9);
    {
        // The stored date is 59.9 seconds old and the interval is 60, so the check falls due after
        // about 100 milliseconds, well within the 2000 allowed. It is the second request, after
        // the one from the first block.
        auto updater = makeUpdater({60'000, 0});
        updater->start();
        ASSERT_TRUE(processEventsUntil([&] { return server->requests().size() == 2; }, 2000));
    }
    defaults->setDate(Updater::kLastCheckDateKey, clock.now() - 1);
    {
        // With a date only one second old the next check is 59 seconds away, so nothing may happen
        // during the wait.
        auto updater = makeUpdater({60'000, 0});
        updater->start();
        processEventsUntil([] { return false; }, 150);
        EXPECT_EQ(server->requests().size(), 2u);
    }
}

TEST_F(UpdaterTest, TurningAutomaticChecksOffStopsThem) {
    auto updater = makeUpdater({60'000, 20});
    SignalLog signals_(*updater);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates()); // on by default
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_EQ(defaults->getBool(Updater::kAutomaticChecksKey), false);
    EXPECT_EQ(signals_.changes, 1);

    updater->start();
    // Waits well past the start-up delay of 20 milliseconds, at which a check would have run with
    // the setting on.
    processEventsUntil([] { return false; }, 150);
    EXPECT_THAT(server->requests(), IsEmpty());
    EXPECT_TRUE(updater->canCheckForUpdates()); // the user can still ask

    // Turning the setting on again schedules a check in the running updater, without another
    // start().
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(processEventsUntil([&] { return server->requests().size() == 1; }));

    // Nothing is ever downloaded.
    updater->setAutomaticallyDownloadsUpdates(true);
    EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
}

} // namespace
} // namespace tocka
