/*
 * Exercises the teleprompter's scroll arithmetic, its playback model and its stored settings. The
 * scroll functions are pure: they take an offset, times and heights and return clamped numbers or
 * text. The model keeps an offset and a playing state between calls, so its test is one sequence
 * in which each step starts from what the step before left behind. Extreme values, infinities and
 * NaN run through the tests, since results must stay finite and in range.
 */
#include "core/teleprompter/teleprompter_model.h"
#include "core/teleprompter/teleprompter_scroll.h"
#include "core/teleprompter/teleprompter_settings.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tocka {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TeleprompterScroll, AdvanceClampsAndItsArgumentOrdersCommute) {
    struct Case {
        double offset, elapsed, speed, content, viewport, expected;
    };
    // The result is offset + elapsed × speed, held between 0 and content - viewport: 590 + 40 =
    // 630 stops at 1000 - 400 = 600. Content shorter than the viewport leaves no room to scroll,
    // so 0. Negative time or speed moves nothing. A NaN offset counts as 0, and a NaN or infinite
    // factor adds no movement, yet two finite factors whose product overflows still reach the end.
    const Case cases[] = {
        {0, 1, 40, 1000, 400, 40},     {590, 1, 40, 1000, 400, 600},   {100, -1, 40, 1000, 400, 100},
        {100, 1, -40, 1000, 400, 100}, {0, 1, 40, 300, 400, 0},        {0, 1, 40, 0, 0, 0},
        {0, 1, 1e300, 1000, 400, 600}, {0, 1e300, 1e300, 1000, 400, 600}, {kNaN, 1, 40, 1000, 400, 40},
        {0, kNaN, 40, 1000, 400, 0},   {0, 1, kInf, 1000, 400, 0},      {0, 1, 40, kInf, 400, 0},
        {-50, 0, 40, 1000, 400, 0},    {900, 0, 40, 1000, 400, 600},
    };
    for (const Case& c : cases) {
        const double got = TeleprompterScroll::advance(c.offset, c.elapsed, c.speed, c.content, c.viewport);
        EXPECT_EQ(got, c.expected) << c.offset << " " << c.elapsed << " " << c.speed;
        EXPECT_FALSE(std::isnan(got));
        // elapsed × speed: the two may swap places.
        EXPECT_EQ(TeleprompterScroll::advance(c.offset, c.speed, c.elapsed, c.content, c.viewport), got);
    }
    // The end is at 600 with half a unit of tolerance, so 599.5 counts as there and 599.4 doesn't.
    EXPECT_TRUE(TeleprompterScroll::isAtEnd(599.5, 1000, 400));
    EXPECT_FALSE(TeleprompterScroll::isAtEnd(599.4, 1000, 400));
    EXPECT_TRUE(TeleprompterScroll::isAtEnd(0, 0, 0));
    EXPECT_EQ(TeleprompterScroll::speedRange.clamp(1e300), 240);
    EXPECT_EQ(TeleprompterScroll::fontSizeRange.clamp(0), 18);
    // NaN compares false with everything, so a plain min/max clamp could let it through; here it
    // has to come out as a usable opacity.
    EXPECT_EQ(TeleprompterScroll::opacityRange.clamp(kNaN), 0.3);
}

TEST(TeleprompterScroll, ReadingTimeAndWords) {
    // At 150 words a minute, 37 words take 14.8 s and show as 15 s. 149 words take 59.6 s, which
    // rounds to 60 before the unit is chosen, giving "1:00 min" rather than "60 s".
    const std::pair<std::int64_t, std::string> cases[] = {{0, "0 s"}, {37, "15 s"}, {149, "1:00 min"}, {300, "2:00 min"}};
    for (const auto& [words, text] : cases)
        EXPECT_EQ(TeleprompterScroll::readingTimeText(TeleprompterScroll::readingSeconds(words, 150)), text) << words;
    EXPECT_EQ(TeleprompterScroll::readingTimeText(125), "2:05 min");
    EXPECT_EQ(TeleprompterScroll::readingTimeText(kNaN), "0 s");
    EXPECT_EQ(TeleprompterScroll::readingSeconds(10, 0), 0);
    // Runs of whitespace count as one separator, and the no-break space U+00A0 separates words
    // too.
    EXPECT_EQ(TeleprompterScroll::wordCount("  one\ttwo\n\nthree\u00A0four  "), 4);
    EXPECT_EQ(TeleprompterScroll::wordCount(""), 0);
    EXPECT_EQ(TeleprompterScroll::wordCount(TeleprompterSettings::defaultScript()) > 20, true);
    // Ten MiB without a break is still a single word.
    const std::string huge(10 << 20, 'w');
    EXPECT_EQ(TeleprompterScroll::wordCount(huge), 1);
    EXPECT_EQ(TeleprompterScroll::wholeNumber(42.9), 42);
    // Values beyond the 64-bit range saturate; a direct cast from such a double would be undefined
    // behaviour.
    EXPECT_EQ(TeleprompterScroll::wholeNumber(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TeleprompterScroll::wholeNumber(kNaN), 0);
}

TEST(TeleprompterModel, PlayTickPauseAndTheEnd) {
    TeleprompterModel m;
    // No heights yet: the first tick finds the end and pauses.
    EXPECT_TRUE(m.play(10));
    // tick returns true when it reaches the end and pauses. With both heights 0 the end is at
    // offset 0, so that happens at once.
    EXPECT_TRUE(m.tick(10.1, 40));
    EXPECT_FALSE(m.isPlaying);
    EXPECT_EQ(m.offset, 0);

    m.contentHeight = 1000;
    m.viewportHeight = 400;
    EXPECT_TRUE(m.play(20));
    // The refused call must not move the time reference: the next tick at 21 still counts a full
    // second from 20, giving 1 × 40 = 40 and not 20.
    EXPECT_FALSE(m.play(20.5)) << "already playing";
    EXPECT_FALSE(m.tick(21, 40));
    EXPECT_DOUBLE_EQ(m.offset, 40);
    // Scrolling by hand works during playback and is clamped like a tick; the next tick carries on
    // from the new offset.
    m.scrollBy(-100);
    EXPECT_EQ(m.offset, 0);
    m.scrollBy(12);
    EXPECT_EQ(m.offset, 12);
    // A long stall: the whole time at once, clamped, and playing stops there.
    EXPECT_TRUE(m.tick(1000, 40));
    EXPECT_EQ(m.offset, 600);
    EXPECT_FALSE(m.isPlaying);
    // Play at the end starts from the top.
    EXPECT_TRUE(m.play(2000));
    EXPECT_EQ(m.offset, 0);
    // A NaN distance is ignored, which keeps the offset usable for the call after it.
    m.scrollBy(kNaN);
    EXPECT_EQ(m.offset, 0);
    m.scrollBy(1e308);
    EXPECT_EQ(m.offset, 600);
}

TEST(TeleprompterSettings, StepsRecordAndFrame) {
    // The upper speed 240 and lower font size 18 are the limits the range clamps gave above, so
    // stepping and clamping agree there.
    EXPECT_EQ(TeleprompterSettings::slower(15), 10);
    EXPECT_EQ(TeleprompterSettings::faster(235), 240);
    EXPECT_EQ(TeleprompterSettings::smaller(19), 18);
    EXPECT_EQ(TeleprompterSettings::larger(71), 72);

    TeleprompterSettings s;
    s.playHotKey = HotKeySpec{35, 6144, "Ctrl+Alt+P"};
    EXPECT_EQ(TeleprompterSettings::fromJson(s.toJson()), s);
    // An unset hot key is written as an explicit null, not left out.
    EXPECT_TRUE(s.toJson()["showHotKey"].is_null());
    nlohmann::json bad = s.toJson();
    bad["opacity"] = "x";
    std::string error;
    EXPECT_FALSE(TeleprompterSettings::fromJson(bad, &error));
    // The message names the offending key, so a reader can find it in the file.
    EXPECT_NE(error.find("opacity"), std::string::npos);
    nlohmann::json wild = s.toJson();
    // Out-of-range numbers of the right type aren't a parse error. They load unchanged, so code
    // that uses them has to apply the ranges itself.
    wild["fontSize"] = 1e9;
    wild["speed"] = 1e300;
    EXPECT_EQ(TeleprompterSettings::fromJson(wild)->speed, 1e300) << "kept as stored";

    EXPECT_EQ(TeleprompterFrame::parse("10 20 560 400"), (TeleprompterFrame{10, 20, 560, 400}));
    // A negative origin is valid, whereas the list below refuses a zero width, a wrong number of
    // fields, exponent notation and an oversized width.
    EXPECT_EQ(TeleprompterFrame::parse(TeleprompterFrame{-5, 7, 320, 200}.text()), (TeleprompterFrame{-5, 7, 320, 200}));
    for (const char* bad : {"", "1 2 3", "1 2 0 4", "1 2 3 4 5", "1e9 0 560 400", "0 0 1000000000 400", "a b c d"})
        EXPECT_FALSE(TeleprompterFrame::parse(bad)) << bad;
}

} // namespace
} // namespace tocka
