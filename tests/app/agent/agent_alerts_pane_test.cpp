/*
 * Tests the agent alerts pane as a user meets it: widgets are looked up by accessible name or card
 * title, then clicked or checked for their state. The rig supplies the real tool over fakes, and
 * each test builds the pane through makePane before any lookup. Changes go in through the tool,
 * its settings, the files in the scratch home or a button. The tests then mostly run the event
 * loop until the pane shows the result.
 */
#include "app/tools/agent_alerts/agent_alerts_pane.h"

#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/tools/ai/copy_snippet.h"
#include "core/agent/agent_hooks.h"
#include "core/agent/claude_hooks_file.h"
#include "core/agent/codex_config_file.h"
#include "platform/fake/fake_clipboard.h"
#include "tests/app/agent/agent_alerts_rig.h"
#include "tests/app/card_gaps.h"

namespace fs = std::filesystem;

namespace tocka {
namespace {

class AgentAlertsPaneTest : public testing::AgentAlertsRig {
protected:
    // Sets the link flag before the tool starts and the pane is built, so both find it in place.
    // The predicate that stays false makes the last call run events for its full 50 ms, which lets
    // the layout settle.
    AgentAlertsPane& makePane(bool reach = true) {
        linksReachTocka = reach;
        started();
        pane = std::make_unique<AgentAlertsPane>(*tool, &clipboard);
        pane->resize(520, 1400);
        pane->show();
        processEventsUntil([] { return false; }, 50);
        return *pane;
    }

    // Finds the first match at any depth below the pane, or null. isHidden looks only at the
    // widget's own flag, so a widget inside a hidden card still counts as found.
    template <typename W>
    W* named(const QString& name) const {
        for (W* w : pane->findChildren<W*>())
            if (w->accessibleName() == name && !w->isHidden()) return w;
        return nullptr;
    }
    // Returns hidden cards too, since tests ask whether a card is hidden. Cards without a title
    // label are passed over.
    Card* card(const QString& title) const {
        for (Card* c : pane->findChildren<Card*>())
            if (c->titleLabel() && c->titleLabel()->text() == title) return c;
        return nullptr;
    }

    FakeClipboard clipboard;
    // Declared after the clipboard, so it is destroyed first; the rig's destructor drops the tool
    // later still. The pane holds on to both.
    std::unique_ptr<AgentAlertsPane> pane;
};

TEST_F(AgentAlertsPaneTest, AgentSwitchesFollowTheMainSwitchButTestsStillPlay) {
    makePane();
    auto* claude = named<QAbstractButton>(QStringLiteral("Claude Code"));
    ASSERT_NE(claude, nullptr);
    EXPECT_TRUE(claude->isEnabled());
    tool->settings.update([](AgentAlertSettings& s) { s.enabled = false; });
    ASSERT_TRUE(processEventsUntil([&] { return !claude->isEnabled(); }));
    // Checked without another wait: both agent switches are expected to change in the same update.
    EXPECT_FALSE(named<QAbstractButton>(QStringLiteral("Codex"))->isEnabled());

    EXPECT_TRUE(card(QStringLiteral("Recent alerts"))->isHidden());
    named<QPushButton>(QStringLiteral("Test Needs input"))->click();
    // Stops the test if nothing played, because the next line indexes the first entry.
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].file, toneFile(AlertTone::ping));
    ASSERT_TRUE(processEventsUntil([&] { return !card(QStringLiteral("Recent alerts"))->isHidden(); }));
    EXPECT_TRUE(processEventsUntil([&] { return named<QLabel>(QStringLiteral("Claude Code: Needs input")) != nullptr; }));
    EXPECT_NE(named<QLabel>(QStringLiteral("– Test")), nullptr);
}

TEST_F(AgentAlertsPaneTest, CardsAre14PointsApart) {
    makePane();
    tool->handle(AgentAlert{AgentKind::codex, AgentEvent::stop, std::nullopt}, true);
    ASSERT_TRUE(processEventsUntil([&] { return card(QStringLiteral("Recent alerts"))->isVisible(); }));
    processEventsUntil([] { return false; }, 50);
    // Five cards leave four gaps between them, hence a vector of four 14s.
    EXPECT_EQ(testing::cardGaps(*pane), std::vector<int>(4, 14)) << "five cards, 14 points apart";
}

TEST_F(AgentAlertsPaneTest, RecentListRedrawsAtEveryAlertNewestFirstAtMostFive) {
    makePane();
    const std::vector<std::string> titles{"one", "two", "three", "four", "five", "six"};
    for (const std::string& title : titles) {
        tool->handle(AgentAlert{AgentKind::codex, AgentEvent::notification, title}, true);
        const QString shown = QStringLiteral("– ") + QString::fromStdString(title);
        // Waiting inside the loop proves a redraw for each alert; one wait after the loop would
        // pass with a single final redraw.
        ASSERT_TRUE(processEventsUntil([&] { return named<QLabel>(shown) != nullptr; })) << title;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the replaced rows' labels go
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(named<QLabel>(QStringLiteral("– one")), nullptr) << "the sixth alert pushes the oldest out";
    // Starts below zero so that a first label at y = 0 still passes.
    int lastY = -1;
    for (const char* title : {"six", "five", "four", "three", "two"}) {
        QLabel* label = named<QLabel>(QStringLiteral("– ") + QString::fromLatin1(title));
        ASSERT_NE(label, nullptr) << title;
        // A label's own y is relative to its parent, so positions are mapped to the pane before
        // they are compared.
        const int y = label->mapTo(pane.get(), QPoint(0, 0)).y();
        EXPECT_GT(y, lastY) << title << " is not below the newer alerts";
        lastY = y;
    }
}

TEST_F(AgentAlertsPaneTest, SetUpRowsFollowTheFilesAndTheRecords) {
    // The folder has to exist before the test writes settings.json, as ofstream creates no
    // directories.
    fs::create_directories(home() / ".claude");
    makePane();
    EXPECT_NE(named<QPushButton>(QStringLiteral("Set up Claude Code automatically")), nullptr);
    EXPECT_EQ(named<QPushButton>(QStringLiteral("Undo Claude Code setup")), nullptr);

    // Hooks added by hand: the green label and an undo button, though nothing is stored.
    { std::ofstream(home() / ".claude" / "settings.json") << std::get<HookEdit>(ClaudeHooksFile::install(std::nullopt)).bytes; }
    ASSERT_TRUE(processEventsUntil(
        [&] { return named<QLabel>(QStringLiteral("Set up in ~/.claude/settings.json")) != nullptr; }, testing::kDeadlineMs))
        << "the pane did not notice the file change";
    EXPECT_NE(named<QPushButton>(QStringLiteral("Undo Claude Code setup")), nullptr);

    // A stored record whose hooks are gone: set-up and undo both offered.
    tool->settings.update([](AgentAlertSettings& s) {
        // The path lies outside the scratch home and no Codex hooks were installed, so only the
        // record can bring up the undo button.
        s.codexBackup = HookBackupRecord{"/nowhere/config.toml", std::nullopt, "0-0", 0};
    });
    ASSERT_TRUE(processEventsUntil([&] { return named<QPushButton>(QStringLiteral("Undo Codex setup")) != nullptr; }));
    EXPECT_NE(named<QPushButton>(QStringLiteral("Set up Codex automatically")), nullptr);
}

TEST_F(AgentAlertsPaneTest, CopyPutsTheSnippetOnTheClipboardAndSaysSoForAWhile) {
    makePane();
    CopySnippet* snippet = nullptr;
    for (CopySnippet* s : pane->findChildren<CopySnippet*>())
        if (s->title() == QStringLiteral("config.toml")) snippet = s;
    ASSERT_NE(snippet, nullptr);
    snippet->copyButton()->click();
    // Read straight after the click with no events run, so the label must change within the click
    // itself. The return to "Copy" is given up to ten seconds.
    EXPECT_EQ(snippet->copyButton()->text(), QStringLiteral("Copied"));
    EXPECT_EQ(clipboard.data(QStringLiteral("text/plain")), QByteArray::fromStdString(AgentHooks::codexNotifyLine()));
    ASSERT_TRUE(processEventsUntil([&] { return snippet->copyButton()->text() == QStringLiteral("Copy"); }, 10000));
}

TEST_F(AgentAlertsPaneTest, SaysWhenLinksWouldNotReachTocka) {
    makePane(false);
    EXPECT_NE(named<QPushButton>(QStringLiteral("Open tocka Links with tocka")), nullptr);
    // Drops the first pane before the second is built. The tool is kept, as started() creates one
    // only when there is none, but its start() runs again.
    pane.reset();
    makePane(true);
    EXPECT_EQ(named<QPushButton>(QStringLiteral("Open tocka Links with tocka")), nullptr);
}

} // namespace
} // namespace tocka
