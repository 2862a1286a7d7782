/*
 * Pins the list of tool categories, their raw values and their titles, and checks that raw values
 * convert both ways. One table drives the list and both conversions, so a new category needs a row
 * at the matching position.
 */
#include "core/tools/tool_category.h"

#include <string_view>

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(ToolCategoryTest, CasesRawValuesAndTitlesInDeclarationOrder) {
    struct Row {
        ToolCategory category;
        std::string_view raw;
        std::string_view title;
    };
    const Row rows[] = {
        {ToolCategory::capture, "capture", "Capture"},
        {ToolCategory::keyboard, "keyboard", "Keyboard & Text"},
        {ToolCategory::system, "system", "System & Windows"},
        {ToolCategory::focus, "focus", "Focus"},
        {ToolCategory::utilities, "utilities", "Utilities"},
        {ToolCategory::ai, "ai", "AI"},
    };
    // This has to stop the test on a mismatch, because the loop uses the same index for both
    // lists.
    ASSERT_EQ(kAllToolCategories.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(kAllToolCategories[i], rows[i].category);
        EXPECT_EQ(toRaw(rows[i].category), rows[i].raw);
        EXPECT_EQ(fromRaw<ToolCategory>(rows[i].raw), rows[i].category);
        EXPECT_EQ(title(rows[i].category), rows[i].title);
    }
}

TEST(ToolCategoryTest, OnlyAnExactRawValueMakesACategory) {
    // "Utilities" and "AI" are titles, not raw values: only "utilities" and "ai" convert. Case and
    // a leading space both count.
    for (std::string_view raw : {"Utilities", "utility", "", " ai", "AI"})
        EXPECT_EQ(fromRaw<ToolCategory>(raw), std::nullopt) << '"' << raw << '"';
}

} // namespace
} // namespace tocka
