#include "app/settings/settings_window.h"

#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QListWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/settings/settings_navigation.h"
#include "app/tools/tocka_tool.h"

namespace tocka {
namespace {

class NamedTool final : public TockaTool {
public:
    NamedTool(std::string id, std::string title) : id_(std::move(id)), title_(std::move(title)) {}
    const std::string& id() const override { return id_; }
    const std::string& title() const override { return title_; }
    const std::string& symbol() const override { return id_; }
    const std::string& summary() const override { return id_; }
    ToolCategory category() const override { return ToolCategory::utilities; }
    void start() override {}
    QWidget* makeSettingsPane() override { return nullptr; }
    QList<QAction*> menuItems() override { return {}; }

private:
    std::string id_, title_;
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

TEST(SettingsWindowTest, ListsPanesAndToolsAndFollowsTheNavigation) {
    NamedTool keep("keep-awake", "Keep <b>Awake</b>"), notes("notes", "Notes");
    SettingsNavigation navigation;
    SettingsWindow window(navigation, {&keep, &notes});
    EXPECT_EQ(window.sidebarTitles(),
              (QStringList{"General", "Sounds", "Haptics", "Ripple", "Quiet Apps", "Calls", "Shortcuts", "Recording",
                           "Stats", "Pet", "Updates", "About", "All Tools", "Keep <b>Awake</b>", "Notes"}));
    // The window says plainly that nothing can be changed here yet.
    bool saysSo = false;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        saysSo = saysSo || (label->text() == SettingsWindow::notAvailableText() && label->textFormat() == Qt::PlainText);
    }
    EXPECT_TRUE(saysSo);

    struct Step {
        std::optional<SettingsPane> pane;
        std::optional<std::string> tool;
        QString shown;
    };
    const std::vector<Step> steps = {
        {std::nullopt, std::nullopt, "General"},
        {SettingsPane::stats, std::nullopt, "Stats"},
        {std::nullopt, "tools", "All Tools"},
        {std::nullopt, "notes", "Notes"},
        {std::nullopt, "no-such-tool", "Stats"},
        {SettingsPane::about, std::nullopt, "About"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown.toStdString());
        if (step.pane) navigation.setPane(*step.pane);
        if (step.tool) navigation.setTool(step.tool);
        EXPECT_EQ(window.shownTitle(), step.shown);
    }

    // Choosing in the sidebar moves the navigation.
    auto* sidebar = window.findChild<QListWidget*>();
    ASSERT_NE(sidebar, nullptr);
    sidebar->setCurrentRow(13);
    EXPECT_EQ(navigation.tool(), std::optional<std::string>("keep-awake"));
    EXPECT_EQ(window.shownTitle(), "Keep <b>Awake</b>");
    sidebar->setCurrentRow(1);
    EXPECT_EQ(navigation.pane(), SettingsPane::sounds);
    EXPECT_EQ(navigation.tool(), std::nullopt);
}

} // namespace
} // namespace tocka
