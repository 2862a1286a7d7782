#pragma once
// Caption cues: recognised words become timed cues of at most a few short lines, cue text is
// broken into lines, the cue on screen at a moment is found, and a movie's audio is cut into the
// time ranges it is transcribed in. Plain values and pure functions, safe on any thread. SubRip
// text itself is made and read in srt.h.
//
// Times are seconds from the start of the recording. Text lengths count user-perceived
// characters (extended grapheme clusters), never bytes. Three kinds of white space occur:
//   spaces and tabs              the space separators (Unicode category Zs) and U+0009
//   white space and line breaks  those plus U+000A...U+000D, U+0085, U+2028 and U+2029
//   any white space              every character with the Unicode White_Space property

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tocka {

namespace CaptionText {
bool isSpaceOrTab(char32_t c);
bool isSpaceOrLineBreak(char32_t c);
// The text without spaces and tabs (or, for the second, white space and line breaks) at either end.
std::string_view trimSpacesAndTabs(std::string_view text);
std::string_view trimSpacesAndLineBreaks(std::string_view text);
} // namespace CaptionText

// One recognised word.
struct TranscriptWord {
    std::string text; // as recognised; punctuation stays with the word it follows
    double start = 0;
    double duration = 0; // never negative

    TranscriptWord() = default;
    // A negative or not-a-number duration is stored as 0; text and start as given.
    TranscriptWord(std::string text, double start, double duration);

    double end() const { return start + duration; }
    bool operator==(const TranscriptWord&) const = default;
};

// One caption cue: shown from `start` up to, not including, `end`.
struct SRTCue {
    double start = 0;
    double end = 0;
    std::string text; // one or more lines joined with "\n"

    bool operator==(const SRTCue&) const = default;

    // {"start": 1.0, "end": 2.0, "text": "..."}; reading needs all three.
    nlohmann::json toJson() const;
    static std::optional<SRTCue> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

// The limits of cue building.
struct CaptionTiming {
    int maxLineLength = 42;      // characters per line
    int maxLines = 2;            // lines per cue
    double maxCueDuration = 6.0; // longest span of one cue
    double pauseBreak = 0.8;     // a silence this long before a word starts a new cue
    double minCueDuration = 1.0; // shortest time a cue should stay on screen

    CaptionTiming() = default; // the standard timing
    // The five values clamped: line length at least 8, lines at least 1, cue duration at least
    // 1.0 and pause at least 0.1 (not a number gives those), minimum duration at least 0 (negative
    // or not a number gives 0). The fields stay writable without clamping.
    CaptionTiming(int maxLineLength, int maxLines, double maxCueDuration, double pauseBreak, double minCueDuration);

    // Every .srt tocka writes is built with `standard`.
    static const CaptionTiming standard;
    static const CaptionTiming compact;

    bool operator==(const CaptionTiming&) const = default;
};

// The cues of one recording, sorted by start (equal starts keep their given order).
class CaptionTrack {
public:
    CaptionTrack() = default;
    explicit CaptionTrack(std::vector<SRTCue> cues);

    const std::vector<SRTCue>& cues() const { return cues_; }
    // The index of the cue on screen at `time`: the last cue starting at or before it, when
    // `time` is before that cue's end. Logarithmic.
    std::optional<std::size_t> index(double time) const;
    const SRTCue* cue(double time) const;

    bool operator==(const CaptionTrack&) const = default;

private:
    std::vector<SRTCue> cues_;
};

namespace CaptionLines {
// The text's words (split at any white space) in lines of at most `maxLineLength` characters
// (at least 1): words longer than that are cut into pieces, lines filled greedily, two lines
// balanced as evenly as they go; with `maxLines` > 0 the lines beyond the last allowed one join
// it. No words give no lines.
std::vector<std::string> wrap(std::string_view text, int maxLineLength, int maxLines);
} // namespace CaptionLines

namespace CaptionBuilder {
// Cues of the words (any order): words are trimmed, empty or non-finite ones dropped, sorted by
// start; a new cue starts at a pause, when the text would outgrow the cue, when the cue would
// last too long, or after a sentence end once half the cue's text is used; short cues are
// stretched towards `minCueDuration` without reaching the next cue.
std::vector<SRTCue> build(std::vector<TranscriptWord> words, const CaptionTiming& timing);
// The words moved `seconds` later (text untouched).
std::vector<TranscriptWord> offset(const std::vector<TranscriptWord>& words, double seconds);

struct TimeRange {
    double start = 0;
    double end = 0;
    bool operator==(const TimeRange&) const = default;
};
// Consecutive ranges of at most `maxLength` covering 0 to `duration`; a last range shorter
// than 2 s joins the one before. Empty unless duration > 0.05 and maxLength > 1, and for a
// duration that is not finite or would need more than kMostChunks ranges (a broken header's
// length: at 50 s a range, over eleven years of audio).
inline constexpr std::size_t kMostChunks = 1'000'000;
std::vector<TimeRange> chunks(double duration, double maxLength);
} // namespace CaptionBuilder

} // namespace tocka
