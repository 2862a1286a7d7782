/*
 * Checks which JSON values count as whole 64-bit integers. The number's value decides, not its
 * spelling, so 15, 15.0 and 1.5e1 all give 15; fractions, values outside the signed range and
 * other JSON types give nullopt.
 */
#include "core/foundation/json_numbers.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace tocka {
namespace {

using nlohmann::json;

TEST(JsonNumbers, WholeNumbersDecodeHoweverTheyAreWritten) {
    // The two ends differ for floats: -2^63 is itself a double and fits, while INT64_MAX is not
    // one, and the next double up, 2^63, is already out of range.
    const struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"15", 15},
        {"15.0", 15},
        {"1e3", 1000},
        {"1.5e1", 15},
        {"-7", -7},
        {"-7.0", -7},
        {"-0.0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775808.0", INT64_MIN},
        {"15.5", std::nullopt},
        {"-0.5", std::nullopt},
        {"1e-3", std::nullopt},
        {"9223372036854775808", std::nullopt},   // 2^63, an unsigned integer
        {"9223372036854775808.0", std::nullopt}, // 2^63, a float
        {"1e19", std::nullopt},
        {"-1e19", std::nullopt},
        {"\"15\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[15]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // nullopt means refused, so 15.5 must not come back as 15 or 16.
        EXPECT_EQ(JsonNumbers::wholeNumber(json::parse(c.text)), c.expected);
    }
    // Values JSON text cannot hold, but a record built in memory can.
    EXPECT_EQ(JsonNumbers::wholeNumber(json(std::numeric_limits<double>::quiet_NaN())), std::nullopt);
    EXPECT_EQ(JsonNumbers::wholeNumber(json(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(JsonNumbers::wholeNumber(json(-std::numeric_limits<double>::infinity())), std::nullopt);
}

} // namespace
} // namespace tocka
