#include "app/settings/settings_window.h"

#include <optional>
#include <string>
#include <vector>

#include <functional>

#include <QLabel>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/settings/settings_navigation.h"
#include "app/settings/controls/tools_overview.h"
#include "app/tools/tocka_tool.h"
#include "tests/app/settings/pane_fixture.h"

namespace tocka {
namespace {

class NamedTool final : public TockaTool {
public:
    NamedTool(const std::string& id, std::string title) : TockaTool({id, std::move(title), id, id}) {}
    void start() override {}
    QWidget* makeSettingsPane() override { return nullptr; }
    QList<QAction*> menuItems() override { return {}; }
};

TEST(SettingsNavigationTest, ANewPaneClearsTheTool) {
    struct Case {
        const char* name;
        SettingsPane pane;
        std::optional<std::string> tool;
    };
    const std::vector<Case> cases = {
        {"same pane keeps the tool", SettingsPane::general, "tools"},
        {"another pane clears it", SettingsPane::stats, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsNavigation navigation;
        EXPECT_EQ(navigation.pane(), SettingsPane::general);
        navigation.setTool("tools");
        navigation.setPane(c.pane);
        EXPECT_EQ(navigation.pane(), c.pane);
        EXPECT_EQ(navigation.tool(), c.tool);
    }
}

TEST(SettingsPaneTest, RawValuesTitlesAndSymbols) {
    EXPECT_EQ(settingsPaneFromRaw("quietApps"), SettingsPane::quietApps);
    EXPECT_EQ(settingsPaneFromRaw("QuietApps"), std::nullopt);
    EXPECT_EQ(settingsPaneFromRaw(""), std::nullopt);
    EXPECT_EQ(title(SettingsPane::calls), "Quiet On Calls");
    EXPECT_EQ(symbol(SettingsPane::ripple), "circle.circle");
}

class SettingsWindowTest : public PaneTest {};

TEST_F(SettingsWindowTest, SidebarAndPageFollowTheNavigationBothWays) {
    NamedTool keep("keep-awake", "Keep <b>Awake</b>"), notes("notes", "Notes");
    SettingsNavigation navigation;
    SettingsWindow window(navigation, {&keep, &notes}, context);
    EXPECT_EQ(window.sidebarTitles(),
              (QStringList{"General", "Sounds", "Haptics", "Ripple", "Quiet In These Apps", "Quiet On Calls",
                           "Click Shortcuts", "Recording", "Stats", "Pet", "Updates", "About", "More Tools",
                           "All Tools", "Keep <b>Awake</b>", "Notes"}));
    EXPECT_EQ(window.pageTitle(), "General");
    EXPECT_EQ(window.selectedTitle(), "General");
    EXPECT_FALSE(window.toolsExpanded());

    struct Step {
        const char* name;
        std::function<void()> act;
        QString title, selected, summary;
        bool expanded;
    };
    const std::vector<Step> steps = {
        {"a pane from outside", [&] { navigation.setPane(SettingsPane::stats); }, "Stats", "Stats", "", false},
        {"all tools", [&] { navigation.setTool("tools"); }, "More Tools", "All Tools", "", true},
        {"a tool keeps the pane", [&] { navigation.setTool("notes"); }, "Notes", "Notes", "notes", true},
        {"the same pane keeps the tool", [&] { navigation.setPane(SettingsPane::stats); }, "Notes", "Notes", "notes",
         true},
        {"an unknown tool shows the pane, highlights nothing", [&] { navigation.setTool("no-such-tool"); }, "Stats", "",
         "", true},
        {"another pane clears the tool", [&] { navigation.setPane(SettingsPane::about); }, "About", "About", "", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(window.pageTitle(), step.title);
        EXPECT_EQ(window.selectedTitle(), step.selected);
        EXPECT_EQ(window.summaryText(), step.summary);
        EXPECT_EQ(window.toolsExpanded(), step.expanded);
    }
}

TEST_F(SettingsWindowTest, ThePaneRowLastShownShowsItAgainAfterATool) {
    NamedTool notes("notes", "Notes");
    SettingsNavigation navigation;
    navigation.setTool("notes"); // chosen while the window was closed
    SettingsWindow window(navigation, {&notes}, context);
    EXPECT_TRUE(window.toolsExpanded());
    EXPECT_EQ(window.pageTitle(), "Notes");
    QTreeWidget* sidebar = window.findChild<QTreeWidget*>();
    ASSERT_NE(sidebar, nullptr);
    sidebar->setCurrentItem(sidebar->topLevelItem(0)); // "General", the pane kept underneath
    EXPECT_EQ(navigation.tool(), std::nullopt);
    EXPECT_EQ(window.pageTitle(), "General");
    EXPECT_EQ(window.selectedTitle(), "General");
}

TEST_F(SettingsWindowTest, ChoosingAToolInTheOverviewSelectsItsRow) {
    NamedTool keep("keep-awake", "Keep Awake"), notes("notes", "Notes");
    SettingsNavigation navigation;
    navigation.setTool("tools");
    SettingsWindow window(navigation, {&keep, &notes}, context);
    const QList<ToolRow*> rows = window.content()->findChildren<ToolRow*>();
    ASSERT_EQ(rows.size(), 2);
    rows[1]->click();
    EXPECT_EQ(navigation.tool(), "notes");
    EXPECT_EQ(window.selectedTitle(), "Notes");
    EXPECT_EQ(window.pageTitle(), "Notes");
}

} // namespace
} // namespace tocka
