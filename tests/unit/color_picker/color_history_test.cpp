/*
 * Checks how ColorHistory::insert returns a list with the new pick in front, an earlier equal pick
 * removed and the length cut to the limit. The helpers build histories of distinct greys, newest
 * first, so a position in the result shows which entries moved or fell off.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/color_picker/color_history.h"

namespace tocka {
namespace {

std::vector<std::string> hexes(const std::vector<PickedColor>& colors) {
    std::vector<std::string> result;
    for (const PickedColor& color : colors) result.push_back(color.hex());
    return result;
}

// Dividing by 255 makes the channel round back to the same byte, so different arguments never
// count as the same pick.
PickedColor grey(int byte) { return PickedColor(byte / 255.0, byte / 255.0, byte / 255.0, 1); }

std::vector<PickedColor> greys(int count) {
    std::vector<PickedColor> colors;
    for (int i = 0; i < count; ++i) colors.push_back(grey(i));
    return colors;
}

TEST(ColorHistory, InsertPutsTheNewPickFirstOnce) {
    const PickedColor orange = *PickedColor::fromHex("#FF8000");
    using Hexes = std::vector<std::string>;

    std::vector<PickedColor> history = greys(8);
    history[5] = orange;
    std::vector<PickedColor> updated = ColorHistory::insert(history, orange, ColorHistory::limit);
    ASSERT_EQ(updated.size(), 8u);
    EXPECT_EQ(updated[0], orange);
    EXPECT_EQ(std::count(updated.begin(), updated.end(), orange), 1);
    // The old copy at index 5 is gone, so entries 0 to 4 moved down by one and those after it kept
    // their places.
    EXPECT_EQ(updated[6], grey(6));

    // The same RGB at another opacity is another colour.
    updated = ColorHistory::insert({orange}, PickedColor(1, 0.5, 0, 0.5), ColorHistory::limit);
    EXPECT_EQ(hexes(updated), (Hexes{"#FF800080", "#FF8000"}));

    // Full: a new colour drops the oldest; a repeat keeps the other 19.
    updated = ColorHistory::insert(greys(20), orange, ColorHistory::limit);
    ASSERT_EQ(updated.size(), 20u);
    EXPECT_EQ(updated.back(), grey(18));
    updated = ColorHistory::insert(greys(20), grey(19), ColorHistory::limit);
    EXPECT_EQ(updated.size(), 20u);
    EXPECT_EQ(updated.front(), grey(19));
    EXPECT_EQ(updated.back(), grey(18));

    // Equal bytes count as the same pick; the new exact values are kept.
    const PickedColor before(0.2, 0.5019, 0.4, 1), after(0.2, 0.5021, 0.4, 1);
    // 0.5019 * 255 = 127.98 and 0.5021 * 255 = 128.04 both round to 128, so the older entry is
    // replaced.
    updated = ColorHistory::insert({grey(1), before}, after, ColorHistory::limit);
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_EQ(updated[0].green, 0.5021);

    // A zero or negative limit gives an empty list, without even the new pick.
    EXPECT_TRUE(ColorHistory::insert(greys(3), orange, 0).empty());
    EXPECT_TRUE(ColorHistory::insert(greys(3), orange, -4).empty());
    EXPECT_EQ(ColorHistory::insert(greys(3), orange, 2).size(), 2u);
}

} // namespace
} // namespace tocka
