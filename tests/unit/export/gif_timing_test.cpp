/*
 * Runs tables of durations, rates and picture sizes through GIFTiming and compares the results
 * with values worked out by hand. Delays are compared as whole hundredths of a second, while start
 * times are checked against the unrounded step.
 */
#include "core/export/gif_timing.h"

#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

namespace tocka {
namespace {

std::vector<int> hundredths(const std::vector<GIFTiming::Frame>& frames) {
    std::vector<int> out;
    for (const auto& f : frames) out.push_back(int(std::lround(f.delay * 100)));
    return out;
}

TEST(GIFTiming, DelaysCarryTheirRoundingSoTheyAddUpToTheDuration) {
    struct Case {
        double duration, fps;
        std::vector<int> delays; // hundredths
    };
    // Each end time is rounded, and a delay is the difference between neighbours. At 15 fps the
    // ends 6.67, 13.33 and 20 become 7, 13 and 20, giving 7, 6, 7.
    const Case cases[] = {
        {1.0, 10, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        {1.0, 15, {7, 6, 7, 7, 6, 7, 7, 6, 7, 7, 6, 7, 7, 6, 7}},
        {1.0, 30, {3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4, 3}},
        {0.5, 24, {4, 4, 4, 5, 4, 4, 4, 4, 4, 5, 4, 4}},
        {2.0, 60, std::vector<int>(100, 2)}, // capped to 50 frames a second
        {0.015, 30, {2}},                    // one frame, never shorter than 0.02 s
        {0.0, 15, {}},
        {0.000001, 15, {}},
        {1.0, 0, {}},
        {1.0, -3, {}},
        {std::nan(""), 15, {}},
    };
    for (const Case& c : cases) {
        const auto frames = GIFTiming::frames(c.duration, c.fps);
        EXPECT_EQ(hundredths(frames), c.delays) << c.duration << " s at " << c.fps;
        // A rate of 0 makes this infinite, but its frame list is empty, so the loop never uses it.
        const double step = 1 / std::min(c.fps, 50.0);
        for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_NEAR(frames[i].time, double(i) * step, 1e-9);
    }
    const auto ten = GIFTiming::frames(1.0, 10);
    EXPECT_EQ(ten[3], (GIFTiming::Frame{0.30000000000000004, 0.1}));
}

TEST(GIFTiming, SizeNeverEnlargesAndStaysEven) {
    struct Case {
        int w, h, max;
        GIFTiming::Size expected;
    };
    // A limit of 8 acts as 16: 1620 * 16 / 2880 = 9, which drops to the even 8.
    const Case cases[] = {
        {2880, 1620, 640, {640, 360}}, {1366, 768, 480, {480, 270}}, {1365, 768, 481, {480, 270}},
        {2880, 1620, 8, {16, 8}},      {10, 10, 640, {10, 10}},      {1920, 1080, 4000, {1920, 1080}},
        {401, 301, 800, {400, 300}},   {0, 100, 640, {0, 0}},        {100, 0, 640, {0, 0}},
        {4000, 10, 800, {800, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(GIFTiming::size(c.w, c.h, c.max), c.expected) << c.w << "x" << c.h << " " << c.max;
}

} // namespace
} // namespace tocka
