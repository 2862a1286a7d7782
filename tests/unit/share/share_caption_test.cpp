/*
 * Runs one table of click counts, variety numbers and durations through Caption::shareText and
 * compares the whole sentence. The click count decides which set of wordings applies, the variety
 * number picks one from it, and the duration is rounded to whole seconds where the sentence
 * mentions it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/share/share_caption.h"

namespace tocka {
namespace {

TEST(Caption, ShareText) {
    struct Case {
        std::int64_t clicks;
        std::int64_t variety;
        double seconds;
        const char* expected;
    };
    // With clicks, the rows fit the magnitude of variety modulo 4: 5 and -5 both leave 1 and share
    // a sentence, -4 and INT64_MIN leave 0. INT64_MIN has no positive counterpart in 64 bits, so
    // plain negation would overflow. Zero or negative clicks use two other wordings, by odd or
    // even variety. Seconds round halves up, 7.5 to 8, and never go below 1, which also covers
    // NaN.
    const Case cases[] = {
        {12, 0, 7.4, "12 clicks in 7 seconds, and you can hear every one. #tocka"},
        {12, 2, 7.5, "8s screen recording with the clicks left in. Made with tocka. #tocka"},
        {12, 5, 7.5, "Sound on. 12 clicks, zero mystery about where the cursor went. #tocka"},
        {12, -5, 7.5, "Sound on. 12 clicks, zero mystery about where the cursor went. #tocka"},
        {12, -4, 7.5, "12 clicks in 8 seconds, and you can hear every one. #tocka"},
        {3, 3, 60, "Every click visible, every click audible. 3 of them, to be exact. #tocka"},
        {1, 0, 4, "1 click in 4 seconds, and you can hear every one. #tocka"},
        {1234567, 0, 2.5, "1234567 clicks in 3 seconds, and you can hear every one. #tocka"},
        {5, 0, 1.49, "5 clicks in 1 second, and you can hear every one. #tocka"},
        {1, 5, 9, "Sound on. 1 click, zero mystery about where the cursor went. #tocka"},
        {5, 0, 1.5, "5 clicks in 2 seconds, and you can hear every one. #tocka"},
        {0, 1, 30, "Screen recording with the click sounds baked in. Made with tocka. #tocka"},
        {0, 0, 0.4, "A 1s screen recording, clicks and all. Made with tocka. #tocka"},
        {0, 0, -2.5, "A 1s screen recording, clicks and all. Made with tocka. #tocka"},
        {-7, 2, 10, "A 10s screen recording, clicks and all. Made with tocka. #tocka"},
        {-7, 3, 10, "Screen recording with the click sounds baked in. Made with tocka. #tocka"},
        {2, INT64_MIN, 10, "2 clicks in 10 seconds, and you can hear every one. #tocka"},
        {0, 0, std::nan(""), "A 1s screen recording, clicks and all. Made with tocka. #tocka"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Caption::shareText(c.clicks, c.variety, c.seconds), c.expected)
            << c.clicks << " clicks, variety " << c.variety << ", " << c.seconds << " s";
    }
}

} // namespace
} // namespace tocka
