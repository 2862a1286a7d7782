#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/agent/agent_alert.h"
#include "core/agent/alert_rate_limiter.h"
#include "core/foundation/unicode_text.h"

namespace tocka {
namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

AgentAlert alert(AgentKind agent, AgentEvent event, std::optional<std::string> title = std::nullopt) {
    return AgentAlert{agent, event, std::move(title)};
}

// A valid link padded with an ignored item to exactly `length` characters.
std::string linkOfLength(std::size_t length) {
    std::string link = "tocka://agent?agent=claude&event=stop&pad=";
    link.append(length - link.size(), 'x');
    return link;
}

TEST(AgentAlertParse, AcceptedLinks) {
    struct Case {
        const char* link;
        AgentAlert expected;
    };
    const Case cases[] = {
        {"tocka://agent?agent=claude&event=stop", alert(AgentKind::claude, AgentEvent::stop)},
        {"TOCKA://Agent/?agent=Codex&event=NEEDS-INPUT", alert(AgentKind::codex, AgentEvent::needsInput)},
        {"tocka://agent?event=notification&agent=codex", alert(AgentKind::codex, AgentEvent::notification)},
        {"tocka://agent?agent=claude&event=stop&build=1234&x", alert(AgentKind::claude, AgentEvent::stop)},
        {"tocka://agent?agent=claude&event=stop#title=ignored", alert(AgentKind::claude, AgentEvent::stop)},
        {"tocka://agent?agent=%63laude&event=stop", alert(AgentKind::claude, AgentEvent::stop)},
        {"tocka://agent?agent=claude&event=stop&title=", alert(AgentKind::claude, AgentEvent::stop)},
        {"tocka://agent?agent=claude&event=stop&title=%20%09%20", alert(AgentKind::claude, AgentEvent::stop)},
        {"tocka://agent?agent=claude&event=stop&title=Build%0A%09done%20%20",
         alert(AgentKind::claude, AgentEvent::stop, "Build done")},
        {"tocka://agent?agent=claude&event=stop&title=a+b%3Dc", alert(AgentKind::claude, AgentEvent::stop, "a+b=c")},
        // Bidi override, zero-width space and NUL become spaces and collapse.
        {"tocka://agent?agent=codex&event=stop&title=%E2%80%AEevil%E2%80%8Bname%00x",
         alert(AgentKind::codex, AgentEvent::stop, "evil name x")},
        {"tocka://agent?agent=codex&event=stop&title=Caf%C3%A9", alert(AgentKind::codex, AgentEvent::stop, "Café")},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentAlert::parse(c.link), c.expected) << c.link;
}

TEST(AgentAlertParse, RefusedLinks) {
    const std::string tooLong = linkOfLength(AgentAlert::maxLinkLength + 1);
    const char* cases[] = {
        "tocka://agent?Agent=claude&event=stop",             // names are case-sensitive
        "tocka://agent?agent=claude&agent=claude&event=stop", // repeated, even when equal
        "tocka://agent?agent=claude&event=stop&event=stop",
        "tocka://agent?agent=claude&event=stop&title=a&title=a",
        "tocka://agent?agent=claude&event=stop&title", // title without "="
        "tocka://agent?agent&event=stop",
        "tocka://agent?agent=&event=stop",
        "tocka://agent?agent=claude",
        "tocka://agent?agent=gemini&event=stop",
        "tocka://agent?agent=claude&event=done",
        "tocka://agent",
        "tocka://agent/x?agent=claude&event=stop",
        "tocka://agent//?agent=claude&event=stop",
        "tocka://user@agent?agent=claude&event=stop",
        "tocka://user:secret@agent?agent=claude&event=stop",
        "tocka://agent:80?agent=claude&event=stop",
        "tocka://agent:?agent=claude&event=stop",
        "tocka://other?agent=claude&event=stop",
        "tocka://?agent=claude&event=stop",
        "tocka:agent?agent=claude&event=stop",
        "tocka:///agent?agent=claude&event=stop",
        "https://agent?agent=claude&event=stop",
        "agent?agent=claude&event=stop",
        "tocka://agent?agent=claude&event=stop&title=%FF",   // decodes to invalid UTF-8
        "tocka://agent?agent=claude&event=stop&other=%C3",   // even in an ignored item
        "tocka://agent?agent=claude&event=stop&title=%zz",   // not an escape
        "tocka://agent?agent=claude&event=stop&title=50%",
        "tocka://agent?agent=claude&event=stop&title=a b",   // raw space
        "tocka://agent?agent=claude&event=stop&title=Caf\xC3\xA9", // raw UTF-8
        "tocka://agent?agent=claude&event=stop&title=<b>",
        "tocka://agent?agent=claude&event=stop\n",
        "",
    };
    for (const char* link : cases) EXPECT_EQ(AgentAlert::parse(link), std::nullopt) << link;
    EXPECT_EQ(AgentAlert::parse(tooLong), std::nullopt);
}

TEST(AgentAlertParse, LengthLimitIsInclusive) {
    const std::string longest = linkOfLength(AgentAlert::maxLinkLength);
    ASSERT_EQ(longest.size(), 2048u);
    EXPECT_EQ(AgentAlert::parse(longest), alert(AgentKind::claude, AgentEvent::stop));
    EXPECT_EQ(AgentAlert::parse(longest + "x"), std::nullopt);
}

TEST(AgentAlertParse, LinkParsesBackForEveryPair) {
    for (AgentKind agent : kAllAgentKinds)
        for (AgentEvent event : kAllAgentEvents) {
            const std::string link = AgentAlert::link(agent, event);
            EXPECT_EQ(AgentAlert::parse(link), alert(agent, event)) << link;
        }
    EXPECT_EQ(AgentAlert::link(AgentKind::codex, AgentEvent::needsInput), "tocka://agent?agent=codex&event=needs-input");
}

TEST(AgentAlertParse, QueryValueKinds) {
    const auto items = AgentAlert::queryItems("a=1&b&c=&c=2&=x&&d=%41+");
    ASSERT_TRUE(items);
    using Kind = AgentAlert::QueryValue::Kind;
    struct Case {
        const char* name;
        AgentAlert::QueryValue expected;
    };
    const Case cases[] = {
        {"a", {Kind::value, "1"}},  {"b", {Kind::ambiguous, ""}}, {"c", {Kind::ambiguous, ""}},
        {"d", {Kind::value, "A+"}}, {"", {Kind::ambiguous, ""}},  {"A", {Kind::absent, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentAlert::queryValue(*items, c.name), c.expected) << c.name;
}

TEST(AgentAlertTitle, Cleaning) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {" \t\r\n ", std::nullopt},
        {"\xE2\x80\x8B\xE2\x80\x8F", std::nullopt},                       // zero-width space, RLM only
        {"  Tests\tpassed\r\n", "Tests passed"},
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a b c"},                    // line and paragraph separators
        {"x\xC2\xA0\xC2\xA0y", "x y"},                                    // no-break spaces are white space
        {"p\xEE\x80\x80q\xCD\xB8r", "p q r"},                             // private use, unassigned
        {"bad\xFF" "byte", "bad byte"},
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA ok", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentAlert::cleanTitle(c.text), c.expected) << c.text;
}

TEST(AgentAlertTitle, LengthCountsUserPerceivedCharacters) {
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"; // two scalars, one character
    const std::string accented = "e\xCC\x81";                    // e + combining acute
    for (const std::string& unit : {std::string("a"), flag, accented}) {
        std::string exactly;
        for (int i = 0; i < 120; ++i) exactly += unit;
        EXPECT_EQ(AgentAlert::cleanTitle(exactly), exactly);

        std::string expected;
        for (int i = 0; i < 119; ++i) expected += unit;
        expected += kEllipsis;
        const auto cut = AgentAlert::cleanTitle(exactly + unit);
        ASSERT_TRUE(cut);
        EXPECT_EQ(*cut, expected);
        EXPECT_EQ(UnicodeText::graphemeCount(*cut), 120u);
    }
}

TEST(AlertRateLimiter, IntervalPerKeyAndWindowCap) {
    const AgentAlert claudeStop = alert(AgentKind::claude, AgentEvent::stop);
    const AgentAlert codexStop = alert(AgentKind::codex, AgentEvent::stop);
    struct Step {
        AgentAlert alert;
        double now;
        bool allowed;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"exactly the interval passes", {{claudeStop, 0, true}, {claudeStop, 2.0, true}}},
        {"inside the interval is refused", {{claudeStop, 0, true}, {claudeStop, 1.9, false}}},
        {"keys are separate", {{claudeStop, 0, true}, {codexStop, 0, true}}},
        {"a refusal does not move the key's time", {{claudeStop, 0, true}, {claudeStop, 1.5, false}, {claudeStop, 2.0, true}}},
        {"a title does not change the key",
         {{claudeStop, 0, true}, {alert(AgentKind::claude, AgentEvent::stop, "x"), 1, false}}},
    };
    for (const auto& c : cases) {
        AlertRateLimiter limiter(2, 12);
        for (const auto& step : c.steps) EXPECT_EQ(limiter.allow(step.alert, step.now), step.allowed) << c.name << " at " << step.now;
    }
}

TEST(AlertRateLimiter, TwelveAMinuteOverAllKeys) {
    AlertRateLimiter limiter(2, 12);
    // Twelve alerts over six keys, two rounds 3 s apart, all within the first minute.
    double now = 0;
    for (int round = 0; round < 2; ++round, now += 3)
        for (AgentKind agent : kAllAgentKinds)
            for (AgentEvent event : kAllAgentEvents) EXPECT_TRUE(limiter.allow(alert(agent, event), now));
    ASSERT_EQ(limiter.recent.size(), 12u);
    // The thirteenth waits for the first of the twelve (at 0) to be 60 s old, whatever its key.
    EXPECT_FALSE(limiter.allow(alert(AgentKind::claude, AgentEvent::stop), 30));
    EXPECT_FALSE(limiter.allow(alert(AgentKind::codex, AgentEvent::notification), 59.999));
    EXPECT_EQ(limiter.recent.size(), 12u);
    EXPECT_TRUE(limiter.allow(alert(AgentKind::codex, AgentEvent::notification), 60));
    // Entries of the first round have left; the second round (at 3) still counts.
    EXPECT_EQ(limiter.recent.size(), 7u);
    EXPECT_EQ(limiter.lastByKey.size(), 6u);
    EXPECT_EQ(limiter.lastByKey.at("codex.notification"), 60);
    EXPECT_EQ(AlertRateLimiter::key(alert(AgentKind::codex, AgentEvent::needsInput)), "codex.needs-input");
}

} // namespace
} // namespace tocka
