/*
 * Tests the controller that hides menu bar icons by widening a divider item, together with the
 * tool menu and settings pane that show its state. A fake status bar records item lengths,
 * positions and beeps, so no desktop panel is involved. make() optionally stores a settings
 * record, then builds and starts the controller; the tests then click items or update settings and
 * read the result from the bar. Settings changes take effect through the event loop, so a settle()
 * or a polling wait follows them, while clicks and direct calls can be checked at once.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/settings/controls/card.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/menu_bar_tidy/menu_bar_tidy_controller.h"
#include "app/tools/menu_bar_tidy/menu_bar_tidy_pane.h"
#include "app/tools/menu_bar_tidy/menu_bar_tidy_tool.h"
#include "core/foundation/defaults_store.h"
#include "core/tools/tool_settings_record.h"
#include "platform/fake/fake_status_bar.h"
#include "platform/linux/x11_status_bar.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {
namespace {

class MenuBarTidyTest : public ::testing::Test {
protected:
    // The defaults file lies inside the temporary folder, so dir has to be declared before
    // defaults: members are initialised in order of declaration.
    MenuBarTidyTest() : defaults(std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString())) {}

    // The record is written before the controller exists, so the controller finds it when it
    // starts. Without an argument the defaults are left untouched, and on a new folder the tool
    // starts switched off.
    MenuBarTidyController& make(const std::optional<std::string>& stored = std::nullopt) {
        if (stored) defaults->setData("tool.menu-bar-tidy", *stored);
        // The three services stand in for the desktop: the bar, opening the settings, and showing
        // a menu. The last one notes the entry texts and closes the menu, because a menu that is
        // really popped up would wait for a user.
        controller = std::make_unique<MenuBarTidyController>(
            MenuBarTidyController::Services{[this]() -> StatusBar& { return bar; }, [this] { ++settingsOpened; },
                                            [this](QMenu& menu) {
                                                menuTitles.clear();
                                                for (QAction* a : menu.actions()) menuTitles << a->text();
                                                menu.close();
                                            }},
            defaults);
        controller->start();
        settle();
        return *controller;
    }

    void settle() {
        // Handling one event can queue another, so several passes are made to let such chains run
        // out.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    double length(const char* name) {
        const FakeStatusBar::Item* item = bar.item(QString::fromLatin1(name));
        // The -2 for a missing item differs from the two lengths used here, 12 and 10000, so a
        // missing item cannot pass for a narrow or a stretched one.
        return item ? item->length : -2;
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    FakeStatusBar bar;
    int settingsOpened = 0;
    QStringList menuTitles;
    // Declared last and therefore destroyed first, while the bar and the counters that its
    // services refer to are still there.
    std::unique_ptr<MenuBarTidyController> controller;
};

TEST_F(MenuBarTidyTest, OffCreatesNothingAndOnCreatesTheItemsInOrder) {
    MenuBarTidyController& tidy = make();
    EXPECT_TRUE(bar.items().empty());
    // While the feature is off there is no divider to stretch, so the call must leave the state
    // alone instead of remembering a collapse for later.
    tidy.setCollapsed(true);
    EXPECT_FALSE(tidy.collapsed());
    tidy.settings.update([](MenuBarTidySettings& s) { s.enabled = true; });
    settle();
    ASSERT_EQ(bar.items().size(), 2u);
    // The toggle comes first and the divider second; the title's "in order" refers to this.
    EXPECT_EQ(bar.items().begin()->second.autosaveName, QString::fromLatin1(MenuBarTidyController::kToggleName));
    EXPECT_EQ(length(MenuBarTidyController::kDividerName), 12);
    EXPECT_EQ(bar.item(MenuBarTidyController::kDividerName)->accessibleName, QStringLiteral("Menu bar divider"));
    // An equal value does not reinstall.
    const StatusItemId toggle = bar.idOf(MenuBarTidyController::kToggleName);
    tidy.settings.update([](MenuBarTidySettings&) {});
    settle();
    // The toggle keeps its id, which shows that the items were left in place and not removed and
    // created again.
    EXPECT_EQ(bar.idOf(MenuBarTidyController::kToggleName), toggle);
    tidy.settings.update([](MenuBarTidySettings& s) { s.enabled = false; });
    settle();
    EXPECT_TRUE(bar.items().empty());
}

TEST_F(MenuBarTidyTest, CollapsingStretchesTheDividerUnlessTheArrowStandsLeftOfIt) {
    MenuBarTidyController& tidy = make(R"({"enabled":true})");
    bar.click(MenuBarTidyController::kToggleName, StatusBar::Click::left);
    EXPECT_TRUE(tidy.collapsed());
    // Hiding works by width alone: the divider grows from 12 to 10000 and pushes what stands left
    // of it out of view. No other program's icon is touched.
    EXPECT_EQ(length(MenuBarTidyController::kDividerName), 10000);
    EXPECT_EQ(bar.item(MenuBarTidyController::kToggleName)->toolTip, QStringLiteral("Show hidden menu bar icons"));
    bar.click(MenuBarTidyController::kToggleName, StatusBar::Click::left, true); // Alt without the section: a toggle
    EXPECT_FALSE(tidy.collapsed());
    EXPECT_EQ(length(MenuBarTidyController::kDividerName), 12);
    // The arrow dragged left of the divider: refused with a beep.
    bar.positions[MenuBarTidyController::kToggleName] = 100;
    // Now the arrow is at 100 and the divider at 300. Stretching the divider would push the arrow
    // out as well, leaving nothing to click to get the icons back, so the collapse is refused.
    bar.positions[MenuBarTidyController::kDividerName] = 300;
    tidy.setCollapsed(true);
    EXPECT_FALSE(tidy.collapsed());
    EXPECT_EQ(bar.beeps, 1);
    // A right click opens the menu and toggles nothing.
    bar.click(MenuBarTidyController::kToggleName, StatusBar::Click::right);
    EXPECT_FALSE(tidy.collapsed());
    // The first entry names the action that is possible now: the bar is expanded, so it offers to
    // hide.
    EXPECT_EQ(menuTitles, (QStringList{QStringLiteral("Hide Icons"), QString(), QStringLiteral("Menu Bar Tidy Settings\u2026")}));
}

TEST_F(MenuBarTidyTest, TheAlwaysHiddenSection) {
    MenuBarTidyController& tidy = make(R"({"enabled":true,"alwaysHiddenSection":true,"autoCollapse":true})");
    // This second divider is wide from the start, although nothing has been collapsed. Its section
    // stays hidden until it is revealed explicitly.
    EXPECT_EQ(length(MenuBarTidyController::kHiddenName), 10000);
    // The last argument is the Alt key. With the section switched on, it reveals the section
    // instead of toggling the collapse.
    bar.click(MenuBarTidyController::kToggleName, StatusBar::Click::left, true);
    EXPECT_TRUE(tidy.revealingHidden());
    EXPECT_EQ(length(MenuBarTidyController::kHiddenName), 12);
    // A reveal is temporary too, so it starts the same timer that hides expanded icons again.
    EXPECT_TRUE(tidy.autoCollapsePending());
    // Dragged right of the divider: never hides, even collapsed.
    bar.positions[MenuBarTidyController::kHiddenName] = 500;
    // At 500 the hidden section's divider is right of the main one at 300. The next two calls end
    // the reveal and collapse, both of which would normally stretch it, yet it keeps its length of
    // 12.
    bar.positions[MenuBarTidyController::kDividerName] = 300;
    tidy.toggleRevealingHidden();
    tidy.setCollapsed(true);
    EXPECT_EQ(length(MenuBarTidyController::kHiddenName), 12);
    // Switching the section off while revealing removes it and ends the reveal.
    tidy.toggleRevealingHidden();
    // Confirms the starting state; otherwise the final check that the reveal has ended would prove
    // nothing.
    ASSERT_TRUE(tidy.revealingHidden());
    tidy.settings.update([](MenuBarTidySettings& s) { s.alwaysHiddenSection = false; });
    settle();
    EXPECT_EQ(bar.item(MenuBarTidyController::kHiddenName), nullptr);
    EXPECT_FALSE(tidy.revealingHidden());
}

TEST_F(MenuBarTidyTest, AutoCollapseWaitsBetweenTwoSecondsAndADay) {
    struct Case {
        const char* stored;
        int expectedMs; // 0: no timer
    };
    // A delay of 1 second is raised to the minimum of 2000 ms, and 1e300 is cut to a day: 24 * 60
    // * 60 * 1000 = 86400000 ms. The limit has to be applied before the conversion to an integer,
    // which could not hold such a value. 10 seconds lies in between and is used unchanged.
    const Case cases[] = {
        {R"({"enabled":true,"autoCollapse":true,"autoCollapseSeconds":1})", 2000},
        {R"({"enabled":true,"autoCollapse":true,"autoCollapseSeconds":1e300})", 86400000},
        {R"({"enabled":true,"autoCollapse":true,"autoCollapseSeconds":10})", 10000},
        {R"({"enabled":true,"autoCollapse":false})", 0},
    };
    for (const Case& c : cases) {
        // The previous controller goes first, so that two of them do not manage the same bar while
        // the next record is written and loaded.
        controller.reset();
        MenuBarTidyController& tidy = make(std::string(c.stored));
        tidy.setCollapsed(false);
        EXPECT_EQ(tidy.autoCollapsePending(), c.expectedMs != 0) << c.stored;
        if (c.expectedMs) EXPECT_EQ(tidy.autoCollapseIntervalMs(), c.expectedMs) << c.stored;
        // Collapsed and not revealing: nothing to hide again.
        tidy.setCollapsed(true);
        EXPECT_FALSE(tidy.autoCollapsePending()) << c.stored;
    }
}

TEST_F(MenuBarTidyTest, UnavailableBarCreatesNothingAndThePaneSaysWhy) {
    // Set before make(), because the controller decides at its start whether to create items. The
    // stored switch is on, yet the bar must stay empty.
    bar.availability = Availability::no(X11StatusBar::unavailableReason(QStringLiteral("trayer")));
    MenuBarTidyController& tidy = make(R"({"enabled":true})");
    EXPECT_TRUE(bar.items().empty());
    EXPECT_FALSE(tidy.hasToggleItem());
    MenuBarTidyTool tool(ToolIdentity{"menu-bar-tidy", "Menu Bar Tidy", "menubar.arrow.up.rectangle", "", ToolCategory::system},
                         &tidy);
    // With no toggle item there is nothing to hide or show, so the tool adds no entry to the menu
    // either.
    EXPECT_TRUE(tool.menuItems().isEmpty());
    MenuBarTidyPane pane(tidy);
    pane.show();
    EXPECT_FALSE(pane.enabledSwitch()->isEnabled());
    EXPECT_EQ(pane.reason()->text(), QStringLiteral("Not available on this desktop: trayer places the tray icons; tocka "
                                                    "cannot hide other programs' icons."));
    EXPECT_FALSE(pane.showHideButton()->isVisible());
    // With no panel name to insert, the sentence falls back to a general subject and stays
    // complete.
    EXPECT_EQ(X11StatusBar::unavailableReason({}),
              QStringLiteral("Not available on this desktop: The desktop's panel places the tray icons; tocka cannot "
                             "hide other programs' icons."));
}

TEST_F(MenuBarTidyTest, MenuItemAndPaneButtonFollowTheState) {
    MenuBarTidyController& tidy = make(R"({"enabled":true})");
    MenuBarTidyTool tool(ToolIdentity{"menu-bar-tidy", "Menu Bar Tidy", "menubar.arrow.up.rectangle", "", ToolCategory::system},
                         &tidy);
    MenuBarTidyPane pane(tidy);
    pane.show();
    EXPECT_TRUE(pane.enabledSwitch()->isEnabled());
    EXPECT_FALSE(pane.afterRow()->isVisible());
    // The caller owns these actions and has to delete them. Their text is fixed when they are
    // made, so the list is requested again after the state has changed.
    QList<QAction*> items = tool.menuItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Hide Menu Bar Icons"));
    items[0]->trigger();
    qDeleteAll(items);
    EXPECT_TRUE(tidy.collapsed());
    // The button follows the controller directly, with no events in between, even though the
    // change came from the menu.
    EXPECT_EQ(pane.showHideButton()->text(), QStringLiteral("Show Icons"));
    items = tool.menuItems();
    EXPECT_EQ(items.value(0)->text(), QStringLiteral("Show Hidden Menu Bar Icons"));
    qDeleteAll(items);
    pane.showHideButton()->click();
    EXPECT_FALSE(tidy.collapsed());
    tidy.settings.update([](MenuBarTidySettings& s) { s.autoCollapse = true; });
    // The row appears once the settings change has passed through the event loop, so it is waited
    // for. Its value of 10 s is the default delay, as the stored record names none.
    ASSERT_TRUE(processEventsUntil([&] { return pane.afterRow()->isVisible(); }));
    EXPECT_EQ(pane.afterRow()->valueText(), QStringLiteral("10 s"));
    // A stored delay outside the row's range reads as it is, or as a dash when it is absurd.
    tidy.settings.update([](MenuBarTidySettings& s) { s.autoCollapseSeconds = 90; });
    // The row shows the stored number even when its slider cannot reach it, so the user sees the
    // delay that is really set. For 1e300 a dash takes the place of a number hundreds of digits
    // long.
    ASSERT_TRUE(processEventsUntil([&] { return pane.afterRow()->valueText() == QStringLiteral("90 s"); }));
    tidy.settings.update([](MenuBarTidySettings& s) { s.autoCollapseSeconds = 1e300; });
    ASSERT_TRUE(processEventsUntil([&] { return pane.afterRow()->valueText() == QStringLiteral("\u2014 s"); }));
}

} // namespace
} // namespace tocka::testing
