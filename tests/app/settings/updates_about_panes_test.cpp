/*
 * Drives the updates and about settings panes through their widgets and checks the texts, button
 * states and opened pages that result. For the updates pane, a test makes an updater, stores it in
 * the shared context and only then builds the pane, which works on that updater. Clicks start
 * checks that go to a fake web server, and the answers reach the labels while the event loop runs.
 * The about pane is built without an updater, and its clicks end at a fake opener that records web
 * pages.
 */
#include "app/settings/updates_about_panes.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/fake_web_server.h"
#include "tests/app/opened_url_catcher.h"
#include "tests/app/settings/pane_fixture.h"
#include "tests/unit/update/test_signing_key.h"

#include "app/shell/update_service.h"
#include "core/foundation/log.h"
#include "platform/fake/fake_desktop_opener.h"

namespace tocka {
namespace {

using ::testing::ElementsAre;

// Passed to the updater in place of a feed config, and expected back word for word inside the
// pane's warning.
const char* const kNoFeed = "No update feed is configured for this build.";

// A miss records a failure but does not end the test, so the caller still receives the null
// pointer.
QLabel* labelNamed(QWidget& pane, const char* objectName) {
    auto* label = pane.findChild<QLabel*>(QString::fromUtf8(objectName));
    if (!label) ADD_FAILURE() << "no label " << objectName;
    return label;
}

// Whether a label with exactly this text would show.
bool showsText(QWidget& pane, const QString& text) {
    // The tests never show the pane, and isVisible() is false for children of an unshown window.
    // isVisibleTo() asks instead whether the label would appear if the pane were shown.
    for (QLabel* label : pane.findChildren<QLabel*>()) {
        if (label->text() == text && label->isVisibleTo(&pane)) return true;
    }
    return false;
}

std::string feedFor(const std::string& version) {
    return R"({"version": ")" + version + R"(", "date": "2027-01-10", "title": "Quieter scrolls", )" +
           R"("notes": ["Softer ticks."], "downloadURL": "https://tocka.app/download/)" + version + "\"}";
}

// Updaters and panes are locals of the test bodies, so they are destroyed before TearDown runs,
// while the server, signer and clock last for the whole test.
class UpdatesAboutPanesTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        setLogSinkForTesting([](std::string_view) {});
    }
    void TearDown() override {
        // Runs even when a failed assertion ends a test early, so the server is not left shut.
        server->setOpen(true);
        setLogSinkForTesting({});
    }

    // Automatic checks stay out of the way.
    std::unique_ptr<Updater> makeUpdater(std::variant<UpdateConfig, std::string> config) {
        // The variant picks the mode: an UpdateConfig gives a working feed, a string gives the
        // reason there is none. Feed versions are compared with the "0.2.0" passed here, not with
        // the BuildInfo a pane displays.
        auto updater = std::make_unique<Updater>(std::move(config), defaults, server->transport(), "0.2.0", clock,
                                                 UpdaterSchedule{3'600'000, 3'600'000});
        updater->start();
        return updater;
    }
    // The public key belongs to the same signer that signs the feeds in the tests, so their
    // envelopes verify.
    UpdateConfig feed() const { return UpdateConfig{*URL::parse("https://updates.tocka.app/feed.json"), signer.publicKey()}; }

    std::shared_ptr<FakeWebServer> server = FakeWebServer::make(HTTPResponse{500, ""});
    testing::TestSigningKey signer;
    // No test moves this clock, so the time of a finished check can still be compared with
    // clock.now() afterwards.
    ManualClock clock{1000, 1'800'000'000.0};
};

TEST_F(UpdatesAboutPanesTest, WithoutAFeedTheWarningSaysWhyAndNamesTheSiteOnlyWhenThereIsOne) {
    const QString unavailable = QStringLiteral("Automatic updates are unavailable in this build: ") + kNoFeed;
    struct Case {
        const char* name;
        QString site;
        QString warning;
    };
    // Only an https address adds the download sentence. The last case also has spaces around it
    // and a path, and just the host is expected in the text.
    const std::vector<Case> cases = {
        {"no site", "", unavailable},
        {"site not https", "http://tocka.app", unavailable},
        {"site not an address", "tocka.app", unavailable},
        {"https site with a path", " https://tocka.app/en ", unavailable + " Download the latest version from tocka.app."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the pane so that it is destroyed after it, because the pane uses it
        // through the context.
        auto updater = makeUpdater(std::string(kNoFeed));
        context.updater = updater.get();
        UpdatesPane pane(context, BuildInfo{"1.4.0", "77", c.site});
        QLabel* warning = labelNamed(pane, "updateWarning");
        ASSERT_TRUE(warning);
        EXPECT_TRUE(warning->isVisibleTo(&pane));
        EXPECT_EQ(warning->text(), c.warning);
        // With QLabel's automatic format, text that looks like markup would be rendered instead of
        // shown literally.
        EXPECT_EQ(warning->textFormat(), Qt::PlainText);
        EXPECT_FALSE(named<QPushButton>(&pane, "Check Now")->isEnabled());
        // The switch cannot work without a feed: greyed, the warning beside it.
        auto* automatic = pane.findChild<QCheckBox*>();
        ASSERT_TRUE(automatic);
        EXPECT_FALSE(automatic->isEnabled());
        EXPECT_EQ(automatic->accessibleDescription(), c.warning);
        EXPECT_TRUE(showsText(pane, "tocka 1.4.0 (77)"));
        EXPECT_EQ(labelNamed(pane, "lastCheck")->text(), "Not checked yet");
    }

    // A build with a feed shows no warning.
    auto updater = makeUpdater(feed());
    // The updaters of the loop are gone by now, so the context must point to the new one before
    // the pane is built.
    context.updater = updater.get();
    UpdatesPane pane(context, BuildInfo{"1.4.0", "77", "https://tocka.app"});
    EXPECT_FALSE(labelNamed(pane, "updateWarning")->isVisibleTo(&pane));
    EXPECT_TRUE(named<QPushButton>(&pane, "Check Now")->isEnabled());
    EXPECT_TRUE(pane.findChild<QCheckBox*>()->isEnabled());
}

TEST_F(UpdatesAboutPanesTest, CheckNowShowsTheCheckAndItsAnswerInThePane) {
    OpenedUrlCatcher browser;
    // Qt now sends https addresses to the catcher's "open" slot instead of the desktop browser.
    // The handler applies to the whole application, so it is unset right after the one click that
    // needs it.
    QDesktopServices::setUrlHandler("https", &browser, "open");
    auto updater = makeUpdater(feed());
    context.updater = updater.get();
    UpdatesPane pane(context, BuildInfo{"0.2.0", "5", ""});
    QPushButton* checkNow = named<QPushButton>(&pane, "Check Now");
    QPushButton* download = named<QPushButton>(&pane, "Open Download Page");
    QLabel* result = labelNamed(pane, "checkResult");
    ASSERT_TRUE(checkNow && download && result);
    EXPECT_FALSE(result->isVisibleTo(&pane)); // nothing to say before a check

    // Running: said so, and no second check meanwhile.
    server->setOpen(false);
    server->answer(HTTPResponse{200, signer.signedEnvelope(feedFor("0.3.0"))});
    checkNow->click();
    // No events are processed since the click, so the pane has to show the running state within
    // the click itself.
    EXPECT_EQ(result->text(), "Checking for updates…");
    EXPECT_TRUE(result->isVisibleTo(&pane));
    EXPECT_FALSE(checkNow->isEnabled());
    EXPECT_FALSE(download->isVisibleTo(&pane));
    server->setOpen(true);

    // A newer version: named, with its download page (https only, through the updater).
    ASSERT_TRUE(processEventsUntil([&] { return !updater->isChecking(); }));
    EXPECT_EQ(result->text(), "tocka 0.3.0 is available.");
    EXPECT_TRUE(download->isVisibleTo(&pane));
    EXPECT_TRUE(checkNow->isEnabled());
    EXPECT_EQ(labelNamed(pane, "lastCheck")->text(), UpdatesPane::lastCheckText(clock.now()));
    EXPECT_NE(UpdatesPane::lastCheckText(clock.now()), "Not checked yet");
    download->click();
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_THAT(browser.opened, ElementsAre(QUrl("https://tocka.app/download/0.3.0")));

    // The running version: up to date, nothing to open.
    server->answer(HTTPResponse{200, signer.signedEnvelope(feedFor("0.2.0"))});
    checkNow->click();
    ASSERT_TRUE(processEventsUntil([&] { return !updater->isChecking(); }));
    EXPECT_EQ(result->text(), "tocka is up to date.");
    EXPECT_FALSE(download->isVisibleTo(&pane));

    // An error: its sentence, in place of the earlier answer.
    server->answer(HTTPResponse{500, ""});
    checkNow->click();
    ASSERT_TRUE(processEventsUntil([&] { return !updater->isChecking(); }));
    EXPECT_EQ(result->text(), "The update server returned an error (500).");
    EXPECT_FALSE(download->isVisibleTo(&pane));
}

TEST_F(UpdatesAboutPanesTest, TheToggleFollowsTheUpdaterAndWhatsNewIgnoresTheLastSeenVersion) {
    auto updater = makeUpdater(feed());
    std::vector<bool> whatsNew;
    context.updater = updater.get();
    // Records the argument of each call, so the final check covers both the value and that there
    // was exactly one call.
    context.showWhatsNew = [&](bool ignoreLastSeen) { whatsNew.push_back(ignoreLastSeen); };
    UpdatesPane pane(context, BuildInfo{"", "", ""});
    EXPECT_TRUE(showsText(pane, "tocka  ()")); // no version or build: the fixed parts stay

    auto* automatic = pane.findChild<QCheckBox*>();
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->text(), "Check for updates automatically");
    EXPECT_TRUE(automatic->isChecked());
    // Tests both directions: the click must reach the updater, then a change made on the updater
    // must reach the checkbox, with no event processing in between.
    automatic->click();
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_EQ(pane.findChildren<QCheckBox*>().size(), 1); // nothing is ever downloaded: no second toggle

    named<QPushButton>(&pane, "What's New")->click();
    EXPECT_THAT(whatsNew, ElementsAre(true));
}

TEST_F(UpdatesAboutPanesTest, LastCheckUsesTheLocalesAbbreviatedDateAndShortTime) {
    EXPECT_EQ(UpdatesPane::lastCheckText(std::nullopt), "Not checked yet");
    // Built from local time and formatted as local time again, so the expected 15:04 does not
    // depend on the machine's time zone.
    const double when = double(QDateTime(QDate(2024, 3, 5), QTime(15, 4)).toSecsSinceEpoch()); // local time
    struct Case {
        QLocale locale;
        QString text;
    };
    const std::vector<Case> cases{
        // The narrow space before "PM" is the locale's own.
        {QLocale(QLocale::English, QLocale::UnitedStates), QString::fromUtf8("Last checked Mar 5, 2024 3:04\u202FPM")},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "Last checked 5 Mar 2024 15:04"},
        {QLocale(QLocale::German, QLocale::Germany), "Last checked 05.03.2024 15:04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdatesPane::lastCheckText(when, c.locale), c.text) << c.locale.name().toStdString();
}

TEST_F(UpdatesAboutPanesTest, AboutButtonsOpenOnlyAnHttpsSiteKeepingItsPath) {
    struct Case {
        const char* name;
        QString site;
        QString problem; // empty: the buttons work
    };
    const std::vector<Case> cases = {
        {"no site", "", "This build has no web site address."},
        {"http site", "http://tocka.app", "The web site address of this build is not a secure (https) address."},
        {"https site with a path", "https://tocka.app/en/", ""},
    };
    const QStringList titles{"Website", "Privacy", "Recording guide", "Contact"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new opener for each case, so pages recorded by an earlier case cannot count.
        FakeDesktopOpener opener;
        context.opener = &opener;
        AboutPane pane(context, BuildInfo{"1.4.0", "77", c.site});
        EXPECT_TRUE(showsText(pane, "Version 1.4.0 (77)"));
        EXPECT_TRUE(showsText(pane, "Every click, heard and seen."));
        EXPECT_TRUE(showsText(pane, "Your stats, app names and recordings stay on this computer."));
        // Searched directly rather than with labelNamed, because a missing label is a valid result
        // here: it counts as an empty problem text.
        auto* problem = pane.findChild<QLabel*>(QStringLiteral("siteProblem"));
        EXPECT_EQ(problem ? problem->text() : QString(), c.problem);
        for (const QString& title : titles) {
            QPushButton* button = named<QPushButton>(&pane, title);
            ASSERT_TRUE(button);
            EXPECT_EQ(button->isEnabled(), c.problem.isEmpty()) << title.toStdString();
            // Clicked even when disabled: QPushButton ignores click() in that state, so no page
            // may be requested in the cases with a problem.
            button->click();
        }
        if (c.problem.isEmpty()) {
            // The order follows the titles. The first button opens the site itself and the others
            // append to its path, so "/en/" gives "/en/privacy".
            EXPECT_THAT(opener.openedWebPages(),
                        ElementsAre(QUrl("https://tocka.app/en/"), QUrl("https://tocka.app/en/privacy"),
                                    QUrl("https://tocka.app/en/record-click-sound"), QUrl("https://tocka.app/en/contact")));
        } else {
            EXPECT_TRUE(opener.requestedWebPages().empty());
        }
    }
}

} // namespace
} // namespace tocka
