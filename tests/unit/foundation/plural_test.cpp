/*
 * Checks that exactly 1 takes the singular noun and the other counts tried take the plural: -1, 11
 * and 21 show that neither the sign nor the last digit matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/foundation/plural.h"

namespace tocka {
namespace {

TEST(Plural, OnlyExactlyOneTakesTheSingular) {
    struct Case {
        std::int64_t count;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 days"},
        {1, "1 day"},
        {2, "2 days"},
        {-1, "-1 days"},
        {11, "11 days"},
        {21, "21 days"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807 days"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(countText(c.count, "day", "days"), c.text);
    }
    // pluralNoun gives the word without the number.
    EXPECT_EQ(pluralNoun(1, "click", "clicks"), "click");
    EXPECT_EQ(pluralNoun(1000, "click", "clicks"), "clicks");
}

} // namespace
} // namespace tocka
