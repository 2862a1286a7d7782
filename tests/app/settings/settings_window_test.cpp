/*
 * Checks that the settings window and its navigation object stay in step in both directions. Some
 * tests assign a pane or a tool to the navigation and read the page title, the highlighted row and
 * the state of the tools section; others act on the sidebar or the tools overview and read the
 * navigation. A tool, or the overview under the id "tools", lies on top of the pane, which shows
 * again once the tool is cleared. Each test declares the navigation before the window built on it,
 * so the window is destroyed first.
 */
#include "app/settings/settings_window.h"

#include <optional>
#include <string>
#include <vector>

#include <functional>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/settings/settings_navigation.h"
#include "app/settings/controls/tools_overview.h"
#include "app/tools/tocka_tool.h"
#include "tests/app/settings/pane_fixture.h"

namespace tocka {
namespace {

// The least a tool needs to get a row and a page: it starts nothing, has no pane and adds no menu
// items. Its id also fills the last two fields, which is why the summary of "notes" is expected to
// read "notes".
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
        // The tool is set first, so that setPane() has something to clear. General is already the
        // pane, so assigning it again keeps "tools", while stats drops it.
        navigation.setTool("tools");
        navigation.setPane(c.pane);
        EXPECT_EQ(navigation.pane(), c.pane);
        EXPECT_EQ(navigation.tool(), c.tool);
    }
}

TEST(SettingsPaneTest, RawValuesTitlesAndSymbols) {
    EXPECT_EQ(settingsPaneFromRaw("quietApps"), SettingsPane::quietApps);
    // Raw values are matched with their case, and an unknown or empty one gives no pane instead of
    // a default.
    EXPECT_EQ(settingsPaneFromRaw("QuietApps"), std::nullopt);
    EXPECT_EQ(settingsPaneFromRaw(""), std::nullopt);
    EXPECT_EQ(title(SettingsPane::calls), "Quiet On Calls");
    EXPECT_EQ(symbol(SettingsPane::ripple), "circle.circle");
}

class SettingsWindowTest : public PaneTest {};

TEST_F(SettingsWindowTest, SidebarAndPageFollowTheNavigationBothWays) {
    // The tags in the title must appear as typed in the sidebar, not turn into bold text.
    NamedTool keep("keep-awake", "Keep <b>Awake</b>"), notes("notes", "Notes");
    SettingsNavigation navigation;
    SettingsWindow window(navigation, {&keep, &notes}, context);
    // The tool rows are listed even though the section is still closed, as the check of
    // toolsExpanded() below shows.
    EXPECT_EQ(window.sidebarTitles(),
              (QStringList{"General", "Sounds", "Haptics", "Ripple", "Quiet In These Apps", "Quiet On Calls",
                           "Click Shortcuts", "Recording", "Stats", "Pet", "Updates", "About", "More Tools",
                           "All Tools", "Keep <b>Awake</b>", "Notes"}));
    EXPECT_EQ(window.pageTitle(), "General");
    EXPECT_EQ(window.selectedTitle(), "General");
    EXPECT_FALSE(window.toolsExpanded());

    // The steps run one after another on the same window, so each starts from what the one before
    // left behind and their order matters.
    struct Step {
        const char* name;
        std::function<void()> act;
        QString title, selected, summary;
        bool expanded;
    };
    // The pane set in the first step stays underneath: an unknown tool falls back to "Stats", yet
    // no row is highlighted because a tool is still assigned. Once opened by "tools", the section
    // stays open, even when the last step clears the tool.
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
    // The pane is General already, and assigning the same pane keeps the tool. Choosing the row
    // therefore has to clear the tool as well, or the page would stay on "Notes".
    EXPECT_EQ(navigation.tool(), std::nullopt);
    EXPECT_EQ(window.pageTitle(), "General");
    EXPECT_EQ(window.selectedTitle(), "General");
}

// A left click on a sidebar row, pressed and released as the mouse does.
void clickRow(QTreeWidget* sidebar, QTreeWidgetItem* item) {
    const QPoint at = sidebar->visualItemRect(item).center();
    // Item views take mouse events on their viewport, and visualItemRect() is in viewport
    // coordinates, so the click is sent there and not to the tree itself.
    QWidget* viewport = sidebar->viewport();
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

TEST_F(SettingsWindowTest, TheMoreToolsHeadingKeepsTheHighlightAndEveryToolAssignmentOpensIt) {
    NamedTool notes("notes", "Notes");
    SettingsNavigation navigation;
    SettingsWindow window(navigation, {&notes}, context);
    // The rows need a real size and layout before clickRow() can find their rectangles.
    window.resize(SettingsWindow::kWidth, SettingsWindow::kHeight);
    window.show();
    QTreeWidget* sidebar = window.findChild<QTreeWidget*>();
    ASSERT_NE(sidebar, nullptr);
    QTreeWidgetItem* heading = sidebar->topLevelItem(sidebar->topLevelItemCount() - 1);
    ASSERT_EQ(heading->text(0), "More Tools");

    // A click on the heading is no choice of a page; the keyboard stays there and opens it.
    clickRow(sidebar, heading);
    EXPECT_EQ(window.selectedTitle(), "General");
    EXPECT_EQ(window.pageTitle(), "General");
    // The keyboard's current item and the highlighted page are two things here: the heading takes
    // the first while "General" keeps the second.
    EXPECT_EQ(sidebar->currentItem(), heading);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(sidebar, &right);
    EXPECT_TRUE(window.toolsExpanded());
    EXPECT_EQ(window.selectedTitle(), "General");
    // Closed again by hand, so that the assignment on the next line is what opens it.
    sidebar->collapseItem(heading);
    navigation.setTool("notes");
    EXPECT_TRUE(window.toolsExpanded());
    clickRow(sidebar, heading);
    EXPECT_EQ(window.selectedTitle(), "Notes");
    EXPECT_EQ(navigation.tool(), "notes");

    // The user closes the section; assigning the page shown, a tool's or the overview, opens it.
    for (const char* tool : {"notes", "tools", "tools"}) {
        SCOPED_TRACE(tool);
        // The first call makes the tool current; the second, after the collapse, assigns the value
        // already held. A reaction to changed values alone would leave the section closed. In the
        // second round of "tools" even this first call changes nothing.
        navigation.setTool(tool);
        sidebar->collapseItem(heading);
        ASSERT_FALSE(window.toolsExpanded());
        navigation.setTool(tool);
        EXPECT_TRUE(window.toolsExpanded());
        // Wrapped in std::string to compare the characters; two char pointers would compare
        // addresses.
        EXPECT_EQ(window.selectedTitle(), tool == std::string("notes") ? "Notes" : "All Tools");
    }
    // Clearing the tool is no assignment of one: a closed section stays closed.
    sidebar->collapseItem(heading);
    navigation.setTool(std::nullopt);
    EXPECT_FALSE(window.toolsExpanded());
    EXPECT_EQ(window.selectedTitle(), "General");
}

// The sidebar is 210 px wide, and wider where a larger font (a dark desktop theme's, say) needs
// the room: no title is cut ("Quiet In These A…").
TEST_F(SettingsWindowTest, TheSidebarFitsEveryTitleInALargerFont) {
    NamedTool notes("notes", "Notes");
    const QFont normal = QApplication::font();
    // The font belongs to the whole application. The destructor puts it back even when an
    // assertion leaves the test early, so later tests measure with the normal one.
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{normal};
    for (const double scale : {1.0, 1.6}) {
        SCOPED_TRACE(scale);
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * scale);
        // Set before the window is built, so the sidebar is sized with this font.
        QApplication::setFont(font);
        SettingsNavigation navigation;
        navigation.setTool("notes"); // the section open
        SettingsWindow window(navigation, {&notes}, context);
        window.resize(SettingsWindow::kWidth, SettingsWindow::kHeight);
        window.show();
        QTreeWidget* sidebar = window.findChild<QTreeWidget*>();
        ASSERT_NE(sidebar, nullptr);
        if (scale == 1.0) EXPECT_EQ(sidebar->width(), SettingsWindow::kSidebarWidth);
        else EXPECT_GT(sidebar->width(), SettingsWindow::kSidebarWidth);
        // The viewport is what is left for the rows inside the frame and beside a scroll bar.
        const int room = sidebar->viewport()->width();
        for (QTreeWidgetItemIterator it(sidebar); *it; ++it) {
            const QTreeWidgetItem* item = *it;
            const int level = item->parent() ? 2 : 1; // the root's decoration is one level
            // A tool's row, for example, needs its text, the icon and two indentations; a
            // top-level row needs one indentation.
            const int needed = QFontMetrics(item->font(0)).horizontalAdvance(item->text(0)) +
                               sidebar->iconSize().width() + sidebar->indentation() * level;
            EXPECT_LE(needed, room) << item->text(0).toStdString();
        }
    }
}

TEST_F(SettingsWindowTest, ChoosingAToolInTheOverviewSelectsItsRow) {
    NamedTool keep("keep-awake", "Keep Awake"), notes("notes", "Notes");
    SettingsNavigation navigation;
    navigation.setTool("tools");
    SettingsWindow window(navigation, {&keep, &notes}, context);
    // The rows come in the order the tools were handed to the window, so rows[1] is "Notes".
    const QList<ToolRow*> rows = window.content()->findChildren<ToolRow*>();
    ASSERT_EQ(rows.size(), 2);
    rows[1]->click();
    // The click reaches the navigation first; the sidebar and the page then follow it as for any
    // other assignment.
    EXPECT_EQ(navigation.tool(), "notes");
    EXPECT_EQ(window.selectedTitle(), "Notes");
    EXPECT_EQ(window.pageTitle(), "Notes");
}

} // namespace
} // namespace tocka
