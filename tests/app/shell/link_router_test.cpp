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

class LinkRouterTest : public testing::Test {
protected:
    void SetUp() override {
        setLogSinkForTesting([this](std::string_view line) { lines.emplace_back(line); });
    }
    void TearDown() override { setLogSinkForTesting({}); }

    std::vector<std::string> lines;
};

TEST(LinkRouterHostTest, KeepsOnlyPlainLetterHostsLowerCased) {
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

TEST_F(LinkRouterTest, LogsTheHostOfUnhandledLinksButNeverTheirText) {
    LinkRouter router;
    router.route({"https://example.com/page", "tocka://agent?agent=claude&token=hunter2", "tocka://B4D/secret",
                  "tocka:agent", "tocka://notes/today"});
    EXPECT_THAT(lines, ElementsAre("tocka: no handler for link tocka://agent",
                                   "tocka: ignored tocka link with an invalid host",
                                   "tocka: no handler for link tocka://notes"));
}

TEST_F(LinkRouterTest, HandsLinksToTheHandlerOfTheirHost) {
    LinkRouter router;
    QStringList agentLinks;
    router.setHandler("agent", [&](const QString& link) { agentLinks << link; });
    router.route({"tocka://agent?agent=claude&event=stop", "tocka://notes", "TOCKA://Agent/?agent=codex&event=stop"});
    EXPECT_THAT(agentLinks,
                ElementsAre("tocka://agent?agent=claude&event=stop", "TOCKA://Agent/?agent=codex&event=stop"));
    EXPECT_THAT(lines, ElementsAre("tocka: no handler for link tocka://notes"));
}

TEST_F(LinkRouterTest, LooksAtTheFirstFiveLinksOnly) {
    LinkRouter router;
    QStringList seen;
    router.setHandler("agent", [&](const QString& link) { seen << link; });
    // Strings that are not tocka links count towards the five as well.
    router.route({"https://a", "tocka://agent?n=2", "tocka://agent?n=3", "tocka://agent?n=4", "tocka://agent?n=5",
                  "tocka://agent?n=6"});
    EXPECT_THAT(seen, ElementsAre("tocka://agent?n=2", "tocka://agent?n=3", "tocka://agent?n=4", "tocka://agent?n=5"));
    EXPECT_THAT(lines, IsEmpty());
}

} // namespace
} // namespace tocka
