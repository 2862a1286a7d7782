/*
 * Checks the rules for the positions of two menu bar items, the limits on the auto-collapse delay,
 * and how stored settings are laid over the defaults.
 */
#include "core/menu_bar_tidy/menu_bar_tidy_layout.h"
#include "core/tools/tool_settings_record.h"

#include <limits>

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(MenuBarTidyLayout, IsOrderedOnlyWhenBothPositionsAreKnown) {
    // An unknown position on either side counts as ordered, so a wrong order is reported just when
    // both are known. Equal positions are not in order.
    EXPECT_TRUE(MenuBarTidyLayout::isOrdered(std::nullopt, std::nullopt));
    EXPECT_TRUE(MenuBarTidyLayout::isOrdered(100.0, std::nullopt));
    EXPECT_TRUE(MenuBarTidyLayout::isOrdered(std::nullopt, 100.0));
    EXPECT_TRUE(MenuBarTidyLayout::isOrdered(100.0, 101.0));
    EXPECT_FALSE(MenuBarTidyLayout::isOrdered(100.0, 100.0));
    EXPECT_FALSE(MenuBarTidyLayout::isOrdered(100.0, 40.0));
    EXPECT_EQ(MenuBarTidyLayout::collapsedLength, 10000);
    EXPECT_EQ(MenuBarTidyLayout::shownLength, 12);
}

TEST(MenuBarTidyLayout, AutoCollapseDelayLiesBetweenTwoSecondsAndADay) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The delay is held between 2 and 86400 seconds, so 1 becomes 2 and 1e300 becomes 86400. NaN,
    // which no comparison would catch as too small, must also give 2.
    const std::pair<double, double> cases[] = {{1, 2}, {-5, 2}, {10, 10}, {1e300, 86400}, {nan, 2}, {86400, 86400}};
    for (auto [in, out] : cases) EXPECT_EQ(MenuBarTidyLayout::autoCollapseDelay(in), out) << in;
}

TEST(MenuBarTidySettings, LoadsOverTheDefaults) {
    const auto load = [](const std::string& stored) {
        return loadToolSettings<MenuBarTidySettings>(std::string_view(stored), MenuBarTidySettings{}).record;
    };
    MenuBarTidySettings on;
    on.enabled = true;
    EXPECT_EQ(load(R"({"enabled":true})"), on);
    // A field of the wrong type falls back to its default; the text "10" is not read as a number.
    EXPECT_EQ(load(R"({"enabled":"yes"})"), MenuBarTidySettings{});
    EXPECT_EQ(load(R"({"autoCollapseSeconds":"10"})"), MenuBarTidySettings{});
    // Loading keeps an out-of-range number as stored; the limits are applied by autoCollapseDelay.
    EXPECT_EQ(load(R"({"autoCollapseSeconds":1e300})").autoCollapseSeconds, 1e300);
    EXPECT_EQ(MenuBarTidySettings{}.toJson(),
              nlohmann::json::parse(R"({"enabled":false,"autoCollapse":false,"autoCollapseSeconds":10,"alwaysHiddenSection":false})"));
}

} // namespace
} // namespace tocka
