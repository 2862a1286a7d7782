/*
 * Groups timed words into subtitle cues and finds the cue for a given time. CaptionBuilder::build
 * cleans and sorts the words, closes a group whenever the next word would break a limit in
 * CaptionTiming, has CaptionLines::wrap lay out the group's text, and finally lengthens cues that
 * are too short. CaptionTrack keeps its cues sorted by start, which its binary search depends on.
 * Text lengths are counted in grapheme clusters, while positions in the text are byte offsets.
 */
#include "core/captions/caption_cues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/foundation/decode_failure.h"
#include "core/foundation/unicode_text.h"

namespace tocka {

namespace {

// The code points of UTF-8 text with their byte spans; an invalid byte reads as U+FFFD.
template <typename Visit>
void forEachScalar(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t begin = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // ICU reports ill-formed input as a negative value. The replacement is no kind of white
        // space, so trimming and word splitting keep such bytes.
        if (c < 0) c = 0xFFFD;
        if (!visit(static_cast<char32_t>(c), std::size_t(begin), std::size_t(i))) return;
    }
}

template <typename IsSpace>
std::string_view trimBy(std::string_view text, IsSpace isSpace) {
    // The bounds start crossed over, so text without any scalar to keep ends with first >= last
    // and gives an empty view. For "  a " they become 2 and 3.
    std::size_t first = text.size();
    std::size_t last = 0;
    forEachScalar(text, [&](char32_t c, std::size_t begin, std::size_t end) {
        if (!isSpace(c)) {
            first = std::min(first, begin);
            last = end;
        }
        return true;
    });
    if (first >= last) return text.substr(0, 0);
    return text.substr(first, last - first);
}

std::size_t captionLength(std::string_view text) { return UnicodeText::graphemeCount(text); }

std::string joinWithSpaces(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out.push_back(' ');
        out += words[i];
    }
    return out;
}

} // namespace

bool CaptionText::isSpaceOrTab(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool CaptionText::isSpaceOrLineBreak(char32_t c) {
    // The range 0x0A to 0x0D covers line feed, vertical tab, form feed and carriage return; the
    // others are next line, line separator and paragraph separator.
    return isSpaceOrTab(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string_view CaptionText::trimSpacesAndTabs(std::string_view text) { return trimBy(text, isSpaceOrTab); }

std::string_view CaptionText::trimSpacesAndLineBreaks(std::string_view text) {
    return trimBy(text, isSpaceOrLineBreak);
}

// A negative duration becomes 0, and so does NaN, for which the comparison is false. The start is
// taken as given; build drops words whose start is not finite.
TranscriptWord::TranscriptWord(std::string text, double start, double duration)
    : text(std::move(text)), start(start), duration(duration >= 0 ? duration : 0) {}

nlohmann::json SRTCue::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["start"] = start;
    json["end"] = end;
    json["text"] = text;
    return json;
}

std::optional<SRTCue> SRTCue::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the cue is not a JSON object");
    SRTCue cue;
    for (const auto& [key, field] : {std::pair{"start", &cue.start}, std::pair{"end", &cue.end}}) {
        const nlohmann::json* value = findMember(json, key);
        if (!value) return memberFailed(error, key, "is missing");
        if (!value->is_number()) return memberFailed(error, key, "is not a number");
        *field = value->get<double>();
    }
    const nlohmann::json* text = findMember(json, "text");
    if (!text) return memberFailed(error, "text", "is missing");
    if (!text->is_string()) return memberFailed(error, "text", "is not a string");
    cue.text = text->get<std::string>();
    return cue;
}

// The limits are raised to workable minimums, so (3, 0, ...) gives 8 characters and 1 line. The
// comparisons on doubles are false for NaN, which therefore also ends at the minimum.
CaptionTiming::CaptionTiming(int maxLineLength, int maxLines, double maxCueDuration, double pauseBreak,
                             double minCueDuration)
    : maxLineLength(std::max(maxLineLength, 8)),
      maxLines(std::max(maxLines, 1)),
      maxCueDuration(maxCueDuration >= 1.0 ? maxCueDuration : 1.0),
      pauseBreak(pauseBreak >= 0.1 ? pauseBreak : 0.1),
      minCueDuration(minCueDuration >= 0 ? minCueDuration : 0) {}

const CaptionTiming CaptionTiming::standard{};
// 24 characters on 2 lines give build a budget of 48 characters per cue, and a finished sentence
// closes a cue once the next word would take it past 24.
const CaptionTiming CaptionTiming::compact{24, 2, 4.0, 0.8, 1.0};

CaptionTrack::CaptionTrack(std::vector<SRTCue> cues) : cues_(std::move(cues)) {
    // A stable sort keeps cues with the same start in the order they were given; index then picks
    // the last of them.
    std::stable_sort(cues_.begin(), cues_.end(), [](const SRTCue& a, const SRTCue& b) { return a.start < b.start; });
}

std::optional<std::size_t> CaptionTrack::index(double time) const {
    // The first cue starting after `time`; the one before it is the latest that has begun.
    const auto after = std::upper_bound(cues_.begin(), cues_.end(), time,
                                        [](double t, const SRTCue& cue) { return t < cue.start; });
    if (after == cues_.begin()) return std::nullopt;
    const std::size_t i = std::size_t(after - cues_.begin()) - 1;
    // The end is exclusive, and only the latest cue that has begun is considered: with cues 0 to 5
    // and 2 to 3, time 4 gives none.
    if (time < cues_[i].end) return i;
    return std::nullopt;
}

const SRTCue* CaptionTrack::cue(double time) const {
    const std::optional<std::size_t> i = index(time);
    // The pointer refers to the track's own storage and is valid only as long as that is.
    return i ? &cues_[*i] : nullptr;
}

std::vector<std::string> CaptionLines::wrap(std::string_view text, int maxLineLength, int maxLines) {
    // At least 1, because the cutting loop below advances by `limit` and would not end with 0.
    const std::size_t limit = std::size_t(std::max(1, maxLineLength));

    // Words, split at any white space; over-long ones cut into pieces of `limit` characters.
    std::vector<std::string> words;
    std::vector<std::size_t> lengths;
    auto addWord = [&](std::string_view word) {
        if (word.empty()) return;
        std::vector<std::string> characters = UnicodeText::graphemes(word);
        // With a limit of 10, a word of 25 characters becomes pieces of 10, 10 and 5, each treated
        // as a word of its own from here on.
        for (std::size_t at = 0; at < characters.size(); at += limit) {
            std::string piece;
            const std::size_t end = std::min(characters.size(), at + limit);
            for (std::size_t k = at; k < end; ++k) piece += characters[k];
            words.push_back(std::move(piece));
            lengths.push_back(end - at);
        }
    };
    std::size_t wordStart = 0;
    forEachScalar(text, [&](char32_t c, std::size_t begin, std::size_t end) {
        if (UnicodeText::isWhitespaceOrNewline(c)) {
            addWord(text.substr(wordStart, begin - wordStart));
            wordStart = end;
        }
        return true;
    });
    // The last word has no white space after it, so the loop has not added it. Empty pieces
    // between neighbouring spaces are dropped by addWord.
    addWord(text.substr(wordStart));
    if (words.empty()) return {};

    // Greedy fill: lines as ranges of words.
    std::vector<std::pair<std::size_t, std::size_t>> lines; // [first, last) word
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The extra 1 is the joining space: with a limit of 10, a line of 5 still takes a word of
        // 4, since 5 + 1 + 4 = 10.
        if (!lines.empty() && lineLength + 1 + lengths[i] <= limit) {
            lines.back().second = i + 1;
            lineLength += 1 + lengths[i];
        } else {
            lines.push_back({i, i + 1});
            lineLength = lengths[i];
        }
    }

    if (lines.size() == 2) {
        // The most even split of all the words into two lines that both fit; the earlier wins.
        const std::size_t n = words.size();
        std::vector<std::size_t> prefix(n + 1, 0); // characters of words [0, k) joined
        for (std::size_t k = 1; k <= n; ++k) prefix[k] = prefix[k - 1] + lengths[k - 1] + (k > 1 ? 1 : 0);
        std::optional<std::size_t> best;
        std::size_t bestDifference = 0;
        for (std::size_t k = 1; k < n; ++k) {
            const std::size_t one = prefix[k];
            // The 1 is the space lost at the break. For word lengths 4, 2 and 3 the prefix is 0,
            // 4, 7, 11, so k = 1 gives 4 and 6 and k = 2 gives 7 and 3. With a limit of 10 the
            // greedy fill chose the second; the first is more even and replaces it.
            const std::size_t two = prefix[n] - prefix[k] - 1;
            if (one > limit || two > limit) continue;
            const std::size_t difference = one > two ? one - two : two - one;
            if (!best || difference < bestDifference) {
                best = k;
                bestDifference = difference;
            }
        }
        if (best) lines = {{0, *best}, {*best, n}};
    }

    // Zero means no limit, which build uses to count the lines a text needs. Otherwise the surplus
    // lines are folded into the last one kept, so no word is lost, but that line can exceed the
    // limit.
    if (maxLines > 0 && lines.size() > std::size_t(maxLines)) {
        const std::size_t keep = std::size_t(maxLines) - 1;
        lines[keep].second = lines.back().second;
        lines.resize(keep + 1);
    }

    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& [first, last] : lines) out.push_back(joinWithSpaces(words, first, last));
    return out;
}

std::vector<SRTCue> CaptionBuilder::build(std::vector<TranscriptWord> words, const CaptionTiming& timing) {
    std::vector<TranscriptWord> kept;
    kept.reserve(words.size());
    for (TranscriptWord& word : words) {
        TranscriptWord w(std::string(CaptionText::trimSpacesAndLineBreaks(word.text)), word.start, word.duration);
        // A NaN start would also break the ordering the sort below relies on. Dropping empty texts
        // is what makes the later last.text.back() valid.
        if (w.text.empty() || !std::isfinite(w.start) || !std::isfinite(w.duration)) continue;
        kept.push_back(std::move(w));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TranscriptWord& a, const TranscriptWord& b) { return a.start < b.start; });

    // The character budget of a cue; a product beyond 64 bits saturates.
    const long long lineLength = timing.maxLineLength;
    const long long lineCount = timing.maxLines;
    long long maxChars = 0;
    if (__builtin_mul_overflow(lineLength, lineCount, &maxChars))
        maxChars = (lineLength < 0) != (lineCount < 0) ? std::numeric_limits<long long>::min()
                                                       : std::numeric_limits<long long>::max();
    const long long half = maxChars / 2;

    std::vector<SRTCue> cues;
    std::vector<const TranscriptWord*> group;
    std::string joined;
    std::size_t joinedLength = 0;
    // Needs a non-empty group. It clears group, joined and joinedLength together, as the three
    // describe the same words.
    auto makeCue = [&] {
        const std::vector<std::string> lines = CaptionLines::wrap(joined, timing.maxLineLength, timing.maxLines);
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) text.push_back('\n');
            text += lines[i];
        }
        const double start = group.front()->start;
        // A cue lasts at least 0.1 seconds, even when its words have no duration.
        const double end = std::max(group.back()->start + group.back()->duration, start + 0.1);
        cues.push_back({start, end, std::move(text)});
        group.clear();
        joined.clear();
        joinedLength = 0;
    };

    for (const TranscriptWord& w : kept) {
        const std::size_t wordLength = captionLength(w.text);
        if (!group.empty()) {
            const TranscriptWord& first = *group.front();
            const TranscriptWord& last = *group.back();
            const double gap = w.start - (last.start + last.duration);
            const long long newLength = static_cast<long long>(joinedLength + 1 + wordLength);
            const std::string candidate = joined + " " + w.text;
            // The character budget alone is not enough, since line breaks waste room: with 2 lines
            // of 8, words of 5, 5 and 3 make 15 characters, within the budget of 16, yet need 3
            // lines.
            const long long neededLines =
                static_cast<long long>(CaptionLines::wrap(candidate, timing.maxLineLength, 0).size());
            const double span = w.start + w.duration - first.start;
            const char lastChar = last.text.back();
            const bool endsSentence = lastChar == '.' || lastChar == '?' || lastChar == '!';
            // The cue is closed before `w` is added, so `w` opens the next one. These tests are
            // skipped for an empty group, which lets a word that breaks a limit by itself still
            // get a cue.
            if (gap >= timing.pauseBreak || newLength > maxChars || neededLines > lineCount ||
                span > timing.maxCueDuration || (endsSentence && newLength > half))
                makeCue();
        }
        if (!group.empty()) {
            joined.push_back(' ');
            joinedLength += 1;
        }
        joined += w.text;
        joinedLength += wordLength;
        // The group holds pointers into `kept`, which must not be changed from here on.
        group.push_back(&w);
    }
    if (!group.empty()) makeCue();

    for (std::size_t i = 0; i < cues.size(); ++i) {
        SRTCue& cue = cues[i];
        if (cue.end < cue.start + timing.minCueDuration) {
            double target = cue.start + timing.minCueDuration;
            // Leaves 0.05 seconds before the next cue. A cue from 1.0 to 1.2 with a minimum of 1.0
            // aims at 2.0, but if the next starts at 1.5 it ends at 1.45. The max below keeps a
            // cue from being shortened when the next one starts even earlier.
            if (i + 1 < cues.size() && cues[i + 1].start - 0.05 < target) target = cues[i + 1].start - 0.05;
            cue.end = std::max(cue.end, target);
        }
    }
    return cues;
}

std::vector<TranscriptWord> CaptionBuilder::offset(const std::vector<TranscriptWord>& words, double seconds) {
    std::vector<TranscriptWord> out;
    out.reserve(words.size());
    for (const TranscriptWord& w : words) out.emplace_back(w.text, w.start + seconds, w.duration);
    return out;
}

std::vector<CaptionBuilder::TimeRange> CaptionBuilder::chunks(double duration, double maxLength) {
    std::vector<TimeRange> ranges;
    // Written as negated comparisons so that NaN is refused as well.
    if (!(duration > 0.05) || !(maxLength > 1) || !std::isfinite(duration)) return ranges;
    // A plan of millions of ranges is no plan: no movie is that long, only a broken header says so.
    if (duration / maxLength > double(kMostChunks)) return ranges;
    // Each range starts exactly where the one before it ended. The small tolerance keeps rounding
    // from adding a sliver of a range at the end.
    for (double s = 0; s < duration - 0.000000001;) {
        const double end = std::min(s + maxLength, duration);
        if (!(end > s)) break; // beyond the precision of doubles: the last range reaches the end
        ranges.push_back({s, end});
        s = end;
    }
    if (!ranges.empty()) ranges.back().end = std::max(ranges.back().end, duration);
    // A remainder under 2 seconds joins the range before it, which may then exceed maxLength: 61
    // seconds in steps of 30 give 0 to 30 and 30 to 61.
    if (ranges.size() >= 2 && ranges.back().end - ranges.back().start < 2.0) {
        ranges.pop_back();
        ranges.back().end = duration;
    }
    return ranges;
}

} // namespace tocka
