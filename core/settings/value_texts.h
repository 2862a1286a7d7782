#pragma once
// The texts the settings panes print beside their sliders, and the values a stepped slider
// stores. Every function takes any double, including values a hand edit put out of range, and
// never fails: a value that is not finite prints as "–".

#include <string>

namespace tocka {

namespace ValueTexts {

// The value times 100, rounded to the nearest whole number with halves away from zero, and "%":
// 0.8 → "80%", 0.125 → "13%", -0.125 → "-13%", 7 → "700%".
std::string percentText(double value);

// The value with its fraction dropped and " px" (a length in logical pixels, what the desktop
// calls a pixel at any scale): 56.9 → "56 px".
std::string wholePointsText(double value);

// printf-style fixed decimals and a unit: fixedText(3, 1, " px") → "3.0 px",
// fixedText(0.45, 2, " s") → "0.45 s".
std::string fixedText(double value, int decimals, const char* unit);

// A number rounded to the nearest whole number with halves away from zero, as text: 2.5 → "3".
std::string roundedText(double value);

// The value of step `k` of a slider from `lower` in steps of `step`, as the decimal the user
// reads: lower + k·step rounded to the decimals of `lower` and `step` (their shortest decimal
// forms), so 0.15 + 6 × 0.05 is 0.45, not 0.45000000000000007.
double steppedValue(double lower, double step, long k);

// The number of decimals in the shortest decimal form of `value` (0.05 → 2, 36 → 0, 1e-3 → 3);
// at most 15.
int decimalsOf(double value);

} // namespace ValueTexts

using ValueTexts::percentText;

} // namespace tocka
