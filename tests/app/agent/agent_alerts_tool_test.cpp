#include "app/tools/agent_alerts/agent_alerts_tool.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell/link_router.h"
#include "core/agent/alert_tone.h"
#include "core/sound/pcm_wav.h"
#include "tests/app/agent/agent_alerts_rig.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

using testing::AgentAlertsRig;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const QString kClaudeStop = QStringLiteral("tocka://agent?agent=claude&event=stop");
const QString kClaudeInput = QStringLiteral("tocka://agent?agent=claude&event=needs-input");
const QString kCodexStop = QStringLiteral("tocka://agent?agent=codex&event=stop");
const std::string kNotAnAlert = "tocka: ignored URL that is not a valid agent alert";

// A file that cannot be opened gives an empty string, so a missing tone file shows up as a content
// mismatch.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using AgentAlertsToolTest = AgentAlertsRig;

TEST_F(AgentAlertsToolTest, StartWritesEveryToneOnceAndPreloadsThem) {
    started();
    std::vector<std::string> expected;
    for (AlertTone tone : kAllAlertTones) {
        SCOPED_TRACE(std::string(toRaw(tone)));
        const std::string file = toneFile(tone);
        expected.push_back(file);
        // Byte for byte equality means the rendering has to be deterministic: two renderings of
        // one tone at 48000 Hz must not differ.
        EXPECT_EQ(readAll(file), *WAVEncoder::encode(AlertTones::render(tone, 48000), 48000));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    // The order of preloading is left open, but the count is not: a tone preloaded twice would
    // fail here.
    EXPECT_THAT(preloaded, ::testing::UnorderedElementsAreArray(expected));

    // A file already there is used as it is, even when it is not what the tone renders to.
    { std::ofstream(toneFile(AlertTone::ping), std::ios::binary | std::ios::trunc) << "kept"; }
    // A new tool over the same files stands for the next launch. The inner scope above closed its
    // stream first, so "kept" is on disk before start() looks at the file.
    tool = makeTool();
    tool->start();
    EXPECT_EQ(readAll(toneFile(AlertTone::ping)), "kept");
}

// Links within the switches and the limiter: what the engine was asked to play.
TEST_F(AgentAlertsToolTest, LinksPlayTheirEventsToneWithinTheLimits) {
    started();
    // The limiter tells alerts apart by agent and event together: a change of either one lets the
    // second link through, while a repeat of both is dropped.
    const struct {
        const char* name;
        std::vector<QString> links;
        std::vector<AlertTone> tones;
    } cases[] = {
        {"two claude stops within 2 s play once", {kClaudeStop, kClaudeStop}, {AlertTone::chime}},
        {"stop and needs-input both play", {kClaudeStop, kClaudeInput}, {AlertTone::chime, AlertTone::ping}},
        {"the same event of another agent plays", {kClaudeStop, kCodexStop}, {AlertTone::chime, AlertTone::chime}},
        {"capitals in scheme and host", {QStringLiteral("TOCKA://Agent/?agent=codex&event=NOTIFICATION")}, {AlertTone::bell}},
        {"an invalid link plays nothing", {QStringLiteral("tocka://agent?agent=gemini&event=stop")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        played.clear();
        clock.advance(100); // past the limiter's memory of the previous case
        open(c.links);
        std::vector<std::string> expected;
        for (AlertTone tone : c.tones) expected.push_back(toneFile(tone));
        EXPECT_EQ(playedFiles(), expected);
        for (const auto& p : played) {
            EXPECT_DOUBLE_EQ(p.volume, 0.7);
            EXPECT_EQ(p.pan, 0);
            EXPECT_EQ(p.variation, 0);
        }
    }
    // logged is not cleared between the cases, so this covers all five: the one line comes from
    // the gemini link, and the repeat dropped by the limiter logs nothing.
    EXPECT_THAT(logged, ElementsAre("tocka: ignored URL that is not a valid agent alert"));
}

// The links arrive at 0 s, 1.9 s and 2.0 s, and the first and third play. The one refused at 1.9 s
// must not restart the wait, or the third would come only 0.1 s after it. A refused alert does not
// enter the recent list either.
TEST_F(AgentAlertsToolTest, TheSameAlertPlaysAgainTwoSecondsLater) {
    started();
    open({kClaudeStop});
    clock.advance(1.9);
    open({kClaudeStop});
    clock.advance(0.1);
    open({kClaudeStop});
    EXPECT_EQ(played.size(), 2u);
    EXPECT_EQ(tool->recent().size(), 2u);
}

TEST_F(AgentAlertsToolTest, SwitchesOffSilenceLinksButNotTheTestButtons) {
    started();
    tool->settings.update([](AgentAlertSettings& s) { s.enabled = false; });
    open({kClaudeStop, kCodexStop});
    EXPECT_THAT(played, IsEmpty());
    EXPECT_THAT(glows, IsEmpty());
    EXPECT_THAT(tool->recent(), IsEmpty());

    // With the tool's own switch still off, passing true as the second argument gets the alert
    // through to the tone, the list and the glow.
    tool->handle(AgentAlert{AgentKind::claude, AgentEvent::needsInput, std::string("Test")}, true);
    EXPECT_THAT(playedFiles(), ElementsAre(toneFile(AlertTone::ping)));
    ASSERT_EQ(tool->recent().size(), 1u);
    EXPECT_EQ(tool->recent().front().alert.title, std::optional<std::string>("Test"));
    EXPECT_EQ(glows.size(), 1u);
}

TEST_F(AgentAlertsToolTest, AnAgentSwitchedOffIsNotCountedButTheMasterSwitchIs) {
    started();
    // Codex off: its alert never reaches the limiter, so the next one still plays.
    tool->settings.update([](AgentAlertSettings& s) { s.codex = false; });
    open({kCodexStop});
    tool->settings.update([](AgentAlertSettings& s) { s.codex = true; });
    open({kCodexStop});
    // The clock has not moved between the two links, so had the first one been counted, the
    // limiter would have dropped the second.
    EXPECT_EQ(played.size(), 1u);

    // tocka switched off: the alert counts against the limit although nothing shows.
    clock.advance(100);
    played.clear();
    // The preferences are read, changed and set back as a whole, so the other values stay as they
    // were.
    Prefs off = prefs.prefs();
    off.enabled = false;
    prefs.setPrefs(off);
    open({kClaudeStop});
    EXPECT_THAT(played, IsEmpty());
    Prefs on = prefs.prefs();
    on.enabled = true;
    prefs.setPrefs(on);
    // Same agent, same event and no time passed: the limiter drops this one because it already
    // counted the alert that the master switch silenced. The two switches therefore act on
    // opposite sides of the limiter.
    open({kClaudeStop});
    EXPECT_THAT(played, IsEmpty()) << "the alert stopped by the master switch did not count";
}

TEST_F(AgentAlertsToolTest, QuietModeKeepsTheGlowAndTheListButNotTheTone) {
    started();
    announceMode(QStringLiteral("quiet"));
    open({kClaudeStop});
    EXPECT_THAT(played, IsEmpty());
    EXPECT_EQ(tool->recent().size(), 1u);
    ASSERT_EQ(glows.size(), 1u);
    EXPECT_EQ(glows[0], AgentAlertsTool::eventColor(AgentEvent::stop));

    announceMode(QStringLiteral("coding"));
    // This has to be another event than the stop above, since the clock stands still and a second
    // Claude stop would be dropped by the limiter whatever the mode.
    open({kClaudeInput});
    EXPECT_THAT(playedFiles(), ElementsAre(toneFile(AlertTone::ping)));

    tool->settings.update([](AgentAlertSettings& s) { s.glow = false; });
    open({kCodexStop});
    // The total is still the two glows from before; the Codex alert added none.
    EXPECT_EQ(glows.size(), 2u);
}

TEST_F(AgentAlertsToolTest, ChosenTonesAndTheirFallback) {
    started();
    // Tones are chosen by the event's raw name. "trumpet" names no tone, so stop falls back to the
    // chime it plays by default.
    tool->settings.update([](AgentAlertSettings& s) {
        s.tones = {{"needs-input", "marimba"}, {"stop", "trumpet"}};
    });
    open({kClaudeInput, kClaudeStop});
    EXPECT_THAT(playedFiles(), ElementsAre(toneFile(AlertTone::marimba), toneFile(AlertTone::chime)));
}

TEST_F(AgentAlertsToolTest, RecentListKeepsTheFiveNewestFirst) {
    started();
    const std::vector<QString> links{
        kClaudeStop, kClaudeInput, kCodexStop, QStringLiteral("tocka://agent?agent=codex&event=needs-input"),
        QStringLiteral("tocka://agent?agent=claude&event=notification&title=six")};
    // Five links fill one batch, so the sixth has to go in a call of its own. All six differ in
    // agent or event, which keeps the limiter out of it. The first Claude stop is the entry that
    // falls off the end.
    open(links);
    open({QStringLiteral("tocka://agent?agent=codex&event=notification")});
    ASSERT_EQ(tool->recent().size(), 5u);
    EXPECT_EQ(tool->recent().front().alert, (AgentAlert{AgentKind::codex, AgentEvent::notification, std::nullopt}));
    EXPECT_EQ(tool->recent()[1].alert.title, std::optional<std::string>("six"));
    EXPECT_EQ(tool->recent().back().alert, (AgentAlert{AgentKind::claude, AgentEvent::needsInput, std::nullopt}));
}

TEST_F(AgentAlertsToolTest, ABatchIsCutAtFiveLinksAndOtherSchemesAreSkipped) {
    started();
    // The cut comes before the scheme check: the https link uses up one of the five places, so
    // needs-input, the sixth, is lost. If skipped links did not count, the ping would play too.
    tool->handleLinks({QStringLiteral("https://agent?agent=claude&event=stop"), QStringLiteral("tocka://agent?x"),
                       QStringLiteral("tocka://agent?y"), QStringLiteral("tocka://agent?z"), kClaudeStop,
                       kClaudeInput});
    // The condition never holds, so this simply runs the event loop for 50 ms and lets queued work
    // finish.
    processEventsUntil([] { return false; }, 50);
    EXPECT_THAT(playedFiles(), ElementsAre(toneFile(AlertTone::chime)));
    EXPECT_EQ(logged, std::vector<std::string>(3, kNotAnAlert));
}

// Links as the app routes them (the tool's own wiring of a link router): each link of the tocka
// scheme that is no valid agent alert gives exactly the one log line, never the link's text;
// other schemes and scheme-less strings give nothing at all.
TEST_F(AgentAlertsToolTest, EveryInvalidTockaLinkLogsTheOneLine) {
    started();
    LinkRouter router;
    // The router gets a function that returns the tool, which is asked for when a link needs it.
    AgentAlertsTool::routeLinks(router, [this]() -> AgentAlertsTool& { return *tool; });
    // The scheme is what stands before the first colon, so "mailto:tocka:agent" belongs to another
    // scheme and "tocka" alone has none. The newline row makes sure that a link cannot add a log
    // line of its own.
    const struct {
        QString link;
        bool logged;
    } cases[] = {
        {"tocka:agent?agent=claude&event=stop", true},
        {"TOCKA:agent?agent=claude&event=stop", true},
        {"tocka:/agent?agent=claude&event=stop", true},
        {"tocka://agent?agent=claude", true},
        {"tocka://agent?agent=claude&event=stop&token=hunter2&event=stop", true},
        {"tocka://agent:80?agent=claude&event=stop", true},
        {"tocka://notes/today?agent=claude&event=stop", true},
        {"tocka://B4D/secret", true},
        {"tocka://agent\nforged line", true},
        {"tocka://", true},
        {"tocka:", true},
        {"https://agent?agent=claude&event=stop", false},
        {"mailto:tocka:agent", false},
        {"agent?agent=claude&event=stop", false},
        {"tocka", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        logged.clear();
        router.route({c.link});
        // Checked without running the event loop, so the line has to be logged before route()
        // returns.
        EXPECT_EQ(logged, c.logged ? std::vector<std::string>{kNotAnAlert} : std::vector<std::string>{});
    }
    processEventsUntil([] { return false; }, 50);
    EXPECT_THAT(played, IsEmpty());
    EXPECT_THAT(tool->recent(), IsEmpty());

    // A valid link in any letter case logs nothing and plays.
    logged.clear();
    router.route({QStringLiteral("TOCKA://Agent/?agent=codex&event=stop")});
    processEventsUntil([] { return false; }, 50);
    EXPECT_THAT(logged, IsEmpty());
    EXPECT_THAT(playedFiles(), ElementsAre(toneFile(AlertTone::chime)));
}

TEST_F(AgentAlertsToolTest, ATonePreviewBypassesEverySwitch) {
    started();
    tool->settings.update([](AgentAlertSettings& s) {
        s.enabled = false;
        s.volume = 0.25;
    });
    announceMode(QStringLiteral("quiet"));
    // Both the tool's switch and quiet mode would silence an alert here. The preview still follows
    // the volume setting, and unlike a test alert it leaves no list entry and no glow.
    tool->playTone(AlertTone::drop);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].file, toneFile(AlertTone::drop));
    EXPECT_DOUBLE_EQ(played[0].volume, 0.25);
    EXPECT_THAT(tool->recent(), IsEmpty());
    EXPECT_THAT(glows, IsEmpty());
}

} // namespace
} // namespace tocka
