/*
 * Checks how LinkRouter takes links apart and where it sends them. Two tables cover the static
 * readers for host and scheme, and the fixture tests cover route. A link with the tocka scheme
 * goes to the handler of its host, otherwise to the fallback, and if there is none a fixed line is
 * logged; strings of other schemes are dropped silently. The fixture captures the log, so each
 * routing test can also tell whether something was written.
 */
#include "app/shell/link_router.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/foundation/log.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Collects log lines in `lines` for the length of one test.
class LinkRouterTest : public testing::Test {
protected:
    void SetUp() override {
        setLogSinkForTesting([this](std::string_view line) { lines.emplace_back(line); });
    }
    // The sink set in SetUp points into this fixture, so it has to be replaced before the fixture
    // is destroyed. Otherwise a later log line would write to a dead object.
    void TearDown() override { setLogSinkForTesting({}); }

    std::vector<std::string> lines;
};

// A host counts only if "//" follows the tocka scheme and the name consists of letters and hyphens
// up to kMaxHostLength. Digits, dots, a user, a port, percent escapes and line breaks make the
// whole host invalid; they are not cut off.
TEST(LinkRouterHostTest, KeepsOnlyPlainLetterHostsLowerCased) {
    // Exactly as long as allowed. The table takes it as it is and refuses it with one more letter,
    // which pins the limit as inclusive.
    const QString longest(LinkRouter::kMaxHostLength, QLatin1Char('a'));
    const struct {
        QString link;
        std::optional<QString> host;
    } cases[] = {
        {"tocka://agent?agent=claude&event=stop", "agent"},
        {"tocka://agent", "agent"},
        {"tocka://agent/", "agent"},
        {"tocka://x-y/z", "x-y"},
        {"tocka://notes#today", "notes"},
        {"tocka://" + longest, longest},
        {"tocka://" + longest + "a", std::nullopt},
        {"tocka://", std::nullopt},
        {"tocka://?agent=claude", std::nullopt},
        {"tocka://Agent", "agent"},
        {"TOCKA://Agent/?agent=codex&event=stop", "agent"},
        {"tocka://ag3nt", std::nullopt},
        {"tocka://agent.example", std::nullopt},
        {"tocka://user@agent", std::nullopt},
        {"tocka://agent:80", std::nullopt},
        {"tocka://ag%65nt", std::nullopt},
        {QStringLiteral("tocka://ag\u00e9nt"), std::nullopt},
        {"tocka://agent\nforged line", std::nullopt},
        {"tocka:agent", std::nullopt},
        {"TOCKA://agent", "agent"},
        {"TOCKA:agent", std::nullopt},
        {"https://agent", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(LinkRouter::hostOf(c.link), c.host);
    }
}

// A scheme starts with a letter and may go on with letters, digits, plus, hyphen and dot. Anything
// else before the first colon, such as a leading space or a slash, means there is no scheme, and
// so does a missing colon.
TEST(LinkRouterSchemeTest, ReadsTheSchemeBeforeTheFirstColonLowerCased) {
    const struct {
        QString link;
        std::optional<QString> scheme;
    } cases[] = {
        {"tocka://agent", "tocka"},
        {"TOCKA:agent?agent=claude", "tocka"},
        {"tocka:", "tocka"},
        {"web+tocka-1.x:y", "web+tocka-1.x"},
        {"https://example.com", "https"},
        {"tocka", std::nullopt},
        {":tocka", std::nullopt},
        {" tocka://agent", std::nullopt},
        {"1tocka:agent", std::nullopt},
        {"toc ka:agent", std::nullopt},
        {"tocka/x:y", std::nullopt},
        {QStringLiteral("t\u00f6cka:agent"), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(LinkRouter::schemeOf(c.link), c.scheme);
    }
}

// Every link of the tocka scheme reaches a handler: its host's, or the fallback when it has no
// handled host, also without "//". Other schemes and scheme-less strings reach none, silently.
TEST_F(LinkRouterTest, TockaLinksReachTheirHostOrTheFallbackOthersNothing) {
    LinkRouter router;
    QStringList agent, fallback;
    router.setHandler("agent", [&](const QString& link) { agent << link; });
    router.setFallback([&](const QString& link) { fallback << link; });
    const struct {
        QString link;
        const char* reaches; // "agent", "fallback" or "none"
    } cases[] = {
        {"tocka://agent?agent=claude&event=stop", "agent"},
        {"TOCKA://Agent/?agent=codex&event=stop", "agent"},
        {"tocka:agent?agent=claude&event=stop", "fallback"},
        {"Tocka:agent", "fallback"},
        {"tocka://notes/today", "fallback"},
        {"tocka://B4D/secret", "fallback"},
        {"tocka://", "fallback"},
        {"tocka:", "fallback"},
        {"https://agent?agent=claude&event=stop", "none"},
        {"mailto:tocka://agent", "none"},
        {"tocka", "none"},
        {"agent?agent=claude&event=stop", "none"},
        {" tocka://agent?agent=claude&event=stop", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // Both lists outlive the rows because the handlers hold them by reference, so they are
        // emptied before each link.
        agent.clear();
        fallback.clear();
        router.route({c.link});
        const QStringList just{c.link};
        // Wrapping the name in a string_view compares the text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(agent, std::string_view(c.reaches) == "agent" ? just : QStringList());
        EXPECT_EQ(fallback, std::string_view(c.reaches) == "fallback" ? just : QStringList());
    }
    // No row logs anything: the fallback takes the tocka links without a handler, and the other
    // strings are ignored without a word.
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(LinkRouterTest, WithoutAFallbackLogsOneLineAndNeverTheLink) {
    LinkRouter router;
    router.route({"https://example.com/page", "tocka://agent?agent=claude&token=hunter2", "tocka:notes"});
    // Three links give two lines. The https one is not for this program and is silent. The text is
    // the same for both tocka links, so neither the address nor the token ends up in the log.
    EXPECT_THAT(lines, ElementsAre("tocka: ignored a tocka link that nothing handles",
                                   "tocka: ignored a tocka link that nothing handles"));
}

TEST_F(LinkRouterTest, HandsLinksToTheHandlerOfTheirHost) {
    LinkRouter router;
    QStringList agentLinks;
    router.setHandler("agent", [&](const QString& link) { agentLinks << link; });
    router.setFallback([](const QString&) {});
    router.route({"tocka://agent?agent=claude&event=stop", "tocka://notes", "TOCKA://Agent/?agent=codex&event=stop"});
    // Handlers get the link exactly as it came, capitals included. Lower-casing serves only to
    // find the handler.
    EXPECT_THAT(agentLinks,
                ElementsAre("tocka://agent?agent=claude&event=stop", "TOCKA://Agent/?agent=codex&event=stop"));
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(LinkRouterTest, LooksAtTheFirstFiveLinksOnly) {
    LinkRouter router;
    QStringList seen;
    router.setHandler("agent", [&](const QString& link) { seen << link; });
    // Strings that are not tocka links count towards the five as well.
    router.route({"https://a", "tocka://agent?n=2", "tocka://agent?n=3", "tocka://agent?n=4", "tocka://agent?n=5",
                  "tocka://agent?n=6"});
    // The https string uses up the first of the five places, so four links arrive and n=6 is left
    // out. Leaving it out is not logged either.
    EXPECT_THAT(seen, ElementsAre("tocka://agent?n=2", "tocka://agent?n=3", "tocka://agent?n=4", "tocka://agent?n=5"));
    EXPECT_THAT(lines, IsEmpty());
}

} // namespace
} // namespace tocka
