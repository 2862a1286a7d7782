#pragma once
// The arithmetic of a scrolling script: how far the text moves in a stretch of time, when it has
// reached its end, how long a script takes to read aloud, and the ranges of the teleprompter's
// controls. Every result is a finite number whatever the input: a NaN or infinite argument counts
// as 0 (a time or speed) or as the nearest end (an offset), so no stored value can make the
// offset NaN.

#include <cstdint>
#include <string>
#include <string_view>

namespace tocka::TeleprompterScroll {

struct Range {
    double lower;
    double upper;
    double clamp(double value) const;
};

inline constexpr Range speedRange{10, 240};    // points per second
inline constexpr Range fontSizeRange{18, 72};  // points
inline constexpr Range opacityRange{0.3, 1.0};

// The highest offset: max(0, content − viewport).
double maxOffset(double contentHeight, double viewportHeight);
// min(maxOffset, max(0, offset + max(0, elapsed) × max(0, speed))).
double advance(double offset, double elapsed, double speed, double contentHeight, double viewportHeight);
// offset ≥ maxOffset − 0.5.
bool isAtEnd(double offset, double contentHeight, double viewportHeight);
// words ÷ wordsPerMinute × 60 when both are above 0, else 0.
double readingSeconds(std::int64_t words, double wordsPerMinute);

// The number of non-empty pieces between runs of whitespace (any Unicode whitespace).
std::int64_t wordCount(std::string_view script);
// Seconds rounded half away from zero: "45 s" up to 59, then "2:05 min".
std::string readingTimeText(double seconds);
// The speed readout: the whole part, saturating at the ends of 64 bits (0 for NaN).
std::int64_t wholeNumber(double value);

} // namespace tocka::TeleprompterScroll
