/*
 * Checks which addresses may be opened as web pages, and that the real opener and the fake both
 * keep to that rule. One table of URLs drives the first two tests: one asks the rule directly, the
 * other sends each URL through the real opener, with Qt's URL handlers redirected to a catcher so
 * that no browser starts. The last test covers what the fake returns and what it records, which
 * differ when a request is refused or set to fail.
 */
#include "platform/linux/xdg_desktop_opener.h"

#include <QDesktopServices>
#include <QObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_desktop_opener.h"
#include "tests/app/opened_url_catcher.h"

namespace tocka {
namespace {

using ::testing::ElementsAre;

struct PageCase {
    const char* url;
    bool opens;
};
const std::vector<PageCase> kPages = {
    {"https://tocka.app/download", true},
    {"HTTPS://tocka.app/", true},
    {"https://tocka.app:8443/a?b=c#d", true},
    {"http://tocka.app/download", false},
    {"file:///etc/passwd", false},
    {"javascript:alert(1)", false},
    {"ftp://tocka.app/", false},
    {"tocka://settings", false},
    {"https:relative/path", false},
    {"https://", false},
    {"//tocka.app/download", false},
    {"", false},
};

TEST(DesktopOpenerTest, OnlyHttpsPagesWithAHostAreWebPages) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DesktopOpener::isWebPage(QUrl(QString::fromUtf8(c.url))), c.opens);
    }
}

TEST(DesktopOpenerTest, TheDesktopOpenerHandsOnlyWebPagesToTheBrowser) {
    OpenedUrlCatcher browser;
    // The refused schemes are caught too, so a URL wrongly let through would show up in
    // browser.opened.
    for (const char* scheme : {"https", "http", "file", "ftp", "javascript", "tocka"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    XdgDesktopOpener desktop;
    QList<QUrl> expected;
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(desktop.openWebPage(url), c.opens);
        if (c.opens) expected << url;
    }
    // Handlers are global to the process and point at the local catcher, so they must go before it
    // does.
    for (const char* scheme : {"https", "http", "file", "ftp", "javascript", "tocka"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    EXPECT_EQ(browser.opened, expected);
}

TEST(DesktopOpenerTest, TheFakeRecordsRequestsAndKeepsTheWebPageRule) {
    FakeDesktopOpener desktop;
    EXPECT_TRUE(desktop.revealItems({"/home/u/a.png", "/home/u/b.png"}));
    EXPECT_FALSE(desktop.revealItems({}));
    EXPECT_TRUE(desktop.openFolder("/home/u/Videos/tocka"));
    EXPECT_TRUE(desktop.openWebPage(QUrl("https://tocka.app/")));
    EXPECT_FALSE(desktop.openWebPage(QUrl("http://tocka.app/")));
    desktop.setSucceeds(false);
    EXPECT_FALSE(desktop.openFolder("/tmp"));
    EXPECT_FALSE(desktop.openWebPage(QUrl("https://tocka.app/again")));

    // The empty request returned false but is recorded all the same.
    EXPECT_THAT(desktop.revealed(), ElementsAre(QStringList{"/home/u/a.png", "/home/u/b.png"}, QStringList{}));
    EXPECT_EQ(desktop.openedFolders(), (QStringList{"/home/u/Videos/tocka", "/tmp"}));
    EXPECT_THAT(desktop.requestedWebPages(), ElementsAre(QUrl("https://tocka.app/"), QUrl("http://tocka.app/"),
                                                         QUrl("https://tocka.app/again")));
    // The http page is missing because the rule refused it; the last one is listed although its
    // call returned false.
    EXPECT_THAT(desktop.openedWebPages(), ElementsAre(QUrl("https://tocka.app/"), QUrl("https://tocka.app/again")));
}

} // namespace
} // namespace tocka
