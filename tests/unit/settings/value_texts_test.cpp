/*
 * Checks the texts and numbers that percentText and the ValueTexts helpers give for plain doubles,
 * comparing strings exactly. One test runs a table through percentText, one calls the unit helpers
 * directly, and one checks that slider steps equal the decimals they are printed as.
 */
#include "core/settings/value_texts.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tocka {
namespace {

// A value without a finite percentage shows a dash: 1e308 is finite, but a hundred times it
// overflows a double. -0.001 rounds to zero and must lose its minus sign.
TEST(ValueTexts, PercentRoundsHalvesAwayFromZeroAndHoldsForAnyStoredValue) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.8, "80%"},   {1.0, "100%"}, {0.05, "5%"},   {0.125, "13%"}, {0.124, "12%"},
        {-0.125, "-13%"}, {0, "0%"},   {-0.001, "0%"}, {7, "700%"},    {1e308, "–"},
        {std::numeric_limits<double>::quiet_NaN(), "–"}, {-std::numeric_limits<double>::infinity(), "–"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentText(c.value), c.text) << c.value;
}

TEST(ValueTexts, UnitTexts) {
    EXPECT_EQ(ValueTexts::wholePointsText(56), "56 px");
    // The fraction is cut, not rounded. 1e30 lies beyond 64-bit integers, yet its exact double
    // value is printed.
    EXPECT_EQ(ValueTexts::wholePointsText(56.9), "56 px");
    EXPECT_EQ(ValueTexts::wholePointsText(1e30), "1000000000000000019884624838656 px");
    EXPECT_EQ(ValueTexts::fixedText(3, 1, " px"), "3.0 px");
    EXPECT_EQ(ValueTexts::fixedText(0.45, 2, " s"), "0.45 s");
    EXPECT_EQ(ValueTexts::fixedText(-0.001, 2, " s"), "0.00 s");
    EXPECT_EQ(ValueTexts::fixedText(std::nan(""), 2, " s"), "–");
    EXPECT_EQ(ValueTexts::roundedText(2.5), "3");
    EXPECT_EQ(ValueTexts::roundedText(-2.5), "-3");
}

TEST(ValueTexts, SteppedValuesAreTheDecimalsTheUserReads) {
    // Every step of the ripple speed slider is the literal it shows.
    for (long k = 0; k <= 21; ++k) {
        const double value = ValueTexts::steppedValue(0.15, 0.05, k);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        // Parsing the printed text gives the double nearest to that decimal, so exact equality
        // fails if a step keeps any summing error.
        EXPECT_EQ(value, std::strtod(text, nullptr)) << k;
    }
    EXPECT_EQ(ValueTexts::steppedValue(0.15, 0.05, 6), 0.45);
    EXPECT_NE(0.15 + 6 * 0.05, 0.45); // the sum itself is not
    EXPECT_EQ(ValueTexts::steppedValue(1, 0.5, 3), 2.5);
    EXPECT_EQ(ValueTexts::steppedValue(20, 2, 18), 56);
    EXPECT_EQ(ValueTexts::decimalsOf(0.05), 2);
    EXPECT_EQ(ValueTexts::decimalsOf(36), 0);
}

} // namespace
} // namespace tocka
