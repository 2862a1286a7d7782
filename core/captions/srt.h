#pragma once
// SubRip (.srt) text: cues written as numbered blocks with "HH:MM:SS,mmm --> HH:MM:SS,mmm"
// timing lines, read back leniently (a byte-order mark, carriage returns, stray text and broken
// blocks are tolerated; a broken block is skipped), and the name of the .srt beside a movie.
// Pure functions, safe on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/captions/caption_cues.h"

namespace tocka::SRT {

// The largest time a timestamp holds: 2^63 - 1 milliseconds. Longer times are written as this
// and read as none.
inline constexpr std::int64_t kLongestMilliseconds = INT64_MAX;

// The cues as numbered blocks separated by one empty line, "\n" line ends, no byte-order mark;
// the text ends with one "\n" after the last cue's text. No cues give the empty text.
std::string text(const std::vector<SRTCue>& cues);

// Every block with a readable timing line and some text, as cues sorted by start (stable). An
// end before the start becomes the start. Never fails.
std::vector<SRTCue> parse(std::string_view text);

// "HH:MM:SS,mmm" of `seconds` (negative and not-a-number as 0, hours not wrapping at 24).
std::string timestamp(double seconds);

// Seconds of a timestamp: two or three parts separated by ":", each decimal digits with an
// optional fraction ("," or "."), and anything after the first space ignored ("00:00:02,500 X1:40");
// none for anything else, negative times and totals beyond kLongestMilliseconds.
std::optional<double> parseTimestamp(std::string_view text);

// `path` with its last extension replaced by ".srt" ("a.b.mov" -> "a.b.srt", "clip" -> "clip.srt").
std::string sidecarPath(std::string_view path);

} // namespace tocka::SRT
