#include "core/captions/caption_cues.h"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tocka {
namespace {

using testing::ElementsAre;

std::string bar(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
    return out;
}

TEST(CaptionLines, WrapsAsTheTableSays) {
    struct Case {
        std::string text;
        int length;
        int lines;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"aa bb cc dd ee", 12, 2, "aa bb|cc dd ee"}, // the most even of the two-line splits
        {"aa bb cc", 2, 2, "aa|bb cc"},              // the rest joins the last allowed line
        {"abcdefghij", 4, 0, "abcd|efgh|ij"},        // long words are cut
        {"abcd", 4, 0, "abcd"},                      // a word of exactly the length stays whole
        {"", 10, 2, ""},
        {" \t\n\u2028 ", 10, 2, ""},
        {"one\u00A0two\nthree", 40, 2, "one two three"}, // any White_Space splits
        {"héllo wörld", 5, 0, "héllo|wörld"},            // characters, not bytes
        {"👍🏽👍🏽👍🏽", 2, 0, "👍🏽👍🏽|👍🏽"},                          // a grapheme cluster is one character
        {"a b", 0, 0, "a|b"},                            // a length below 1 counts as 1
    };
    for (const Case& c : cases) EXPECT_EQ(bar(CaptionLines::wrap(c.text, c.length, c.lines)), c.expected) << c.text;
}

std::vector<TranscriptWord> words(std::initializer_list<std::tuple<const char*, double, double>> list) {
    std::vector<TranscriptWord> out;
    for (const auto& [text, start, duration] : list) out.emplace_back(text, start, duration);
    return out;
}

TEST(CaptionBuilder, BuildsTheWorkedExample) {
    const auto cues = CaptionBuilder::build(words({{"Hi", 0.0, 0.3}, {"there", 0.35, 0.3}, {"Next", 2.0, 0.4}}),
                                            CaptionTiming::standard);
    EXPECT_THAT(cues, ElementsAre(SRTCue{0.0, 1.0, "Hi there"}, SRTCue{2.0, 3.0, "Next"}));
}

TEST(CaptionBuilder, DropsSortsAndClampsWords) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    EXPECT_TRUE(CaptionBuilder::build({}, CaptionTiming::standard).empty());
    EXPECT_TRUE(CaptionBuilder::build(words({{" \n", 0, 1}, {"x", inf, 1}, {"y", 0, inf}}), CaptionTiming::standard).empty());
    // Out of order, equal starts keep their order; a NaN or negative duration counts as 0.
    auto cues = CaptionBuilder::build(words({{"c", 0.4, 0.1}, {" a ", 0.0, -1}, {"b", 0.0, nan}}), CaptionTiming::standard);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, "a b c");
    // A single short word: stretched to 1 s, or at least 0.1 s without a minimum.
    CaptionTiming noMinimum = CaptionTiming::standard;
    noMinimum.minCueDuration = 0;
    EXPECT_THAT(CaptionBuilder::build(words({{"x", 5, 0.01}}), noMinimum), ElementsAre(SRTCue{5, 5.1, "x"}));
    EXPECT_THAT(CaptionBuilder::build(words({{"x", 5, 0.01}}), CaptionTiming::standard), ElementsAre(SRTCue{5, 6, "x"}));
}

TEST(CaptionBuilder, BreaksExactlyAtTheLimits) {
    const CaptionTiming t = CaptionTiming::standard;
    auto count = [&](std::vector<TranscriptWord> w) { return CaptionBuilder::build(std::move(w), t).size(); };
    // gap == pauseBreak breaks, just below does not.
    EXPECT_EQ(count(words({{"a", 0, 1}, {"b", 1.8, 0.1}})), 2u);
    EXPECT_EQ(count(words({{"a", 0, 1}, {"b", 1.75, 0.1}})), 1u);
    // span == maxCueDuration stays, beyond breaks.
    EXPECT_EQ(count(words({{"a", 0, 1}, {"b", 1.5, 4.5}})), 1u);
    EXPECT_EQ(count(words({{"a", 0, 1}, {"b", 1.5, 4.6}})), 2u);
    // newLength == maxChars (84) stays, one more breaks.
    const std::string w41(41, 'w');
    EXPECT_EQ(count(words({{w41.c_str(), 0, 0.1}, {(w41 + "w").c_str(), 0.1, 0.1}})), 1u);
    EXPECT_EQ(count(words({{w41.c_str(), 0, 0.1}, {(w41 + "ww").c_str(), 0.1, 0.1}})), 2u);
    // After a sentence end: newLength == half (42) stays, 43 breaks.
    const std::string s19 = std::string(18, 's') + ".";
    EXPECT_EQ(count(words({{s19.c_str(), 0, 0.1}, {std::string(22, 'n').c_str(), 0.1, 0.1}})), 1u);
    EXPECT_EQ(count(words({{s19.c_str(), 0, 0.1}, {std::string(23, 'n').c_str(), 0.1, 0.1}})), 2u);
}

TEST(CaptionBuilder, CutsLongWordsAndStretchesWithoutOverlap) {
    const std::string longWord(50, 'x');
    auto cues = CaptionBuilder::build(words({{longWord.c_str(), 0, 1}}), CaptionTiming::standard);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, std::string(42, 'x') + "\n" + std::string(8, 'x'));
    // 0.0-0.2 before a cue at 0.6 ends at 0.55; a cue already past the next start keeps its end.
    cues = CaptionBuilder::build(words({{"a.", 0, 0.2}, {std::string(60, 'b').c_str(), 0.6, 0.2}}), CaptionTiming::standard);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_DOUBLE_EQ(cues[0].end, 0.55);
}

TEST(CaptionBuilder, OffsetAndChunks) {
    EXPECT_THAT(CaptionBuilder::offset(words({{" a", 1, -2}}), 50), ElementsAre(TranscriptWord(" a", 51, 0)));
    using R = CaptionBuilder::TimeRange;
    const std::vector<std::pair<double, std::vector<R>>> cases = {
        {120, {{0, 50}, {50, 100}, {100, 120}}},
        {101, {{0, 50}, {50, 101}}},
        {100, {{0, 50}, {50, 100}}},
        {30, {{0, 30}}},
        {1.5, {{0, 1.5}}},
        {0.05, {}},
        {std::numeric_limits<double>::infinity(), {}},
        {std::nan(""), {}},
    };
    for (const auto& [duration, expected] : cases) EXPECT_EQ(CaptionBuilder::chunks(duration, 50), expected) << duration;
    EXPECT_TRUE(CaptionBuilder::chunks(10, 1).empty());
    // A broken header's length gives no plan instead of millions of ranges.
    EXPECT_TRUE(CaptionBuilder::chunks(1e300, 50).empty());
    EXPECT_TRUE(CaptionBuilder::chunks(1e9 * 50, 50).empty());
    EXPECT_EQ(CaptionBuilder::chunks(1e6 * 50, 50).size(), 1'000'000u);
}

TEST(CaptionTiming, ClampsOnlyThroughItsConstructor) {
    const double nan = std::nan("");
    EXPECT_EQ(CaptionTiming(1, 0, nan, nan, nan), CaptionTiming(8, 1, 1.0, 0.1, 0));
    EXPECT_EQ(CaptionTiming(1, 0, 0.5, 0.01, -3), CaptionTiming(8, 1, 1.0, 0.1, 0));
    EXPECT_EQ(CaptionTiming::compact, CaptionTiming(24, 2, 4.0, 0.8, 1.0));
    EXPECT_EQ(CaptionTiming::standard, CaptionTiming(42, 2, 6.0, 0.8, 1.0));
}

TEST(CaptionTrack, FindsTheCueOnScreen) {
    const CaptionTrack track({{5, 6, "c"}, {0, 5, "a"}, {1, 2, "b"}});
    EXPECT_EQ(track.cues()[0].text, "a");
    const std::vector<std::pair<double, std::optional<std::size_t>>> cases = {
        {-1, std::nullopt}, {0, 0}, {0.99, 0}, {1, 1}, {1.5, 1}, {3, std::nullopt} /* only the latest begun */,
        {5, 2} /* the next cue starts at the end */, {6, std::nullopt}};
    for (const auto& [t, expected] : cases) EXPECT_EQ(track.index(t), expected) << t;
    EXPECT_EQ(CaptionTrack().index(0), std::nullopt);
    EXPECT_EQ(track.cue(1.5)->text, "b");
}

TEST(SRTCue, JsonNeedsAllThreeMembers) {
    const SRTCue cue{1.5, 2, "a\nb"};
    EXPECT_EQ(SRTCue::fromJson(cue.toJson()), cue);
    EXPECT_EQ(SRTCue::fromJson(nlohmann::json::parse(R"({"start":1,"text":"x"})")), std::nullopt);
    EXPECT_EQ(SRTCue::fromJson(nlohmann::json::parse(R"({"start":1,"end":"2","text":"x"})")), std::nullopt);
}

} // namespace
} // namespace tocka
