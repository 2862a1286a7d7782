/*
 * Checks how a snippet's text is filled in before it is inserted: placeholders are replaced with a
 * date, a time and the clipboard, and the cursor marker becomes a caret position. Expansion takes
 * ready-made values, so its table needs no clock or locale. The values' own formatting is tested
 * apart, at a fixed instant in several zones.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/text_expander/placeholder_expander.h"

namespace tocka {
namespace {

using namespace std::string_literals;

TEST(PlaceholderExpander, Expands) {
    const PlaceholderValues values{"Jan 5, 2026", "3:04 PM", "clip"};
    const struct {
        std::string text;
        std::string expanded;
        // Distance from the end of the expanded text. It is 0 both when the caret belongs at the
        // end and when there is no cursor marker.
        std::size_t caret;
        PlaceholderValues values;
    } cases[] = {
        {"plain text", "plain text", 0, values},
        {"", "", 0, values},
        {"Hi {cursor}!", "Hi !", 1, values},
        {"{cursor}", "", 0, values},
        {"a{cursor}b{cursor}c", "abc", 2, values},
        {"{date} at {time}", "Jan 5, 2026 at 3:04 PM", 0, values},
        {"{date}{date} {clipboard}{cursor}", "Jan 5, 2026Jan 5, 2026 clip", 0, values},
        {"<{cursor}{clipboard}>", "<clip>", 5, values},
        {"{Date} { date } {name} {DATE} {cursor", "{Date} { date } {name} {DATE} {cursor", 0, values},
        {"{{date}}", "{Jan 5, 2026}", 0, values},
        {"{cur{clipboard}sor}", "{cursor}", 0, {"d", "t", ""}},
        // Values go in literally: a clipboard holding placeholders is not expanded.
        {"{clipboard}", "x{cursor}y", 0, {"d", "t", "x{cursor}y"}},
        {"[{clipboard}]{cursor}.", "[{date}{time}{clipboard}].", 1, {"d", "t", "{date}{time}{clipboard}"}},
        {"x{clipboard}y", "xy", 0, {"d", "t", ""}},
        // The caret counts characters, not bytes or code units.
        {"{cursor}caf\u00e9 \U0001F44D\U0001F3FD", "caf\u00e9 \U0001F44D\U0001F3FD", 6, values},
        {"{cursor}e\u0301", "e\u0301", 1, values},
        // NUL is ordinary text on both sides.
        {"a\0{cursor}b\0"s, "a\0b\0"s, 2, values},
        {"{clipboard}{cursor}", "\0x\0"s, 0, {"d", "t", "\0x\0"s}},
    };
    // The text is replaced in a single pass. "{cur{clipboard}sor}" with an empty clipboard
    // therefore yields a literal "{cursor}" that is not picked up again.
    for (const auto& c : cases) {
        const Expansion expansion = PlaceholderExpander::expand(c.text, c.values);
        EXPECT_EQ(expansion.text, c.expanded) << c.text;
        EXPECT_EQ(expansion.caretOffsetFromEnd, c.caret) << c.text;
    }
}

TEST(PlaceholderExpander, ContainsPlaceholder) {
    const struct {
        const char* text;
        bool contains;
    } cases[] = {
        {"{date}", true},     {"at {time}", true}, {"x{clipboard}", true}, {"{cursor}!", true},
        {"{Date}", false},    {"{ date }", false}, {"{name}", false},      {"cursor", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceholderExpander::containsPlaceholder(c.text), c.contains) << c.text;
}

TEST(PlaceholderValues, DateAndTimeInTheGivenLocaleAndZone) {
    const Date fourPastThree = 1767643440; // 2026-01-05 20:04:00 UTC
    const PlaceholderValues us = PlaceholderValues::at(fourPastThree, "en_US", "America/New_York", "clip");
    // New York is five hours behind UTC in January, so 20:04 becomes 15:04.
    EXPECT_EQ(us.date, "Jan 5, 2026");
    EXPECT_EQ(us.time, "3:04\u202FPM"); // ICU puts a narrow no-break space before the day period
    EXPECT_EQ(us.clipboard, "clip");

    // The zone decides the day: in Tokyo it is already the next morning.
    const PlaceholderValues tokyo = PlaceholderValues::at(fourPastThree, "en_US", "Asia/Tokyo", "");
    // Tokyo is nine hours ahead: 20:04 plus 9 hours is 05:04 on the 6th.
    EXPECT_EQ(tokyo.date, "Jan 6, 2026");
    EXPECT_EQ(tokyo.time, "5:04\u202FAM");

    // The British locale puts the day first and uses a 24-hour clock.
    EXPECT_EQ(PlaceholderValues::mediumDate(fourPastThree, "en_GB", "UTC"), "5 Jan 2026");
    EXPECT_EQ(PlaceholderValues::shortTime(fourPastThree, "en_GB", "UTC"), "20:04");
}

} // namespace
} // namespace tocka
