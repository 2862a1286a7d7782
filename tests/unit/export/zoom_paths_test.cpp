/*
 * Checks three camera paths built from click samples: zooming on clusters of clicks, following the
 * pointer, and sliding a fixed-shape crop window. Each path is made once from its samples and then
 * asked for its state at chosen times, in coordinates where the frame runs from 0 to 1. The zoom
 * path is also compared with a slow, direct calculation over a long pseudo-random log.
 */
#include "core/export/crop_path.h"
#include "core/export/zoom_paths.h"

#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

namespace tocka {
namespace {

ZoomSettings planSettings(double scale) { return ZoomSettings::make(scale, 0.45, 1.4, 0.6, 0.5); }

// The tolerance of 1e-4 lets the tables give rounded values such as 0.66667 for 2/3.
void expectState(const ZoomState& got, ZoomState want, double t) {
    EXPECT_NEAR(got.scale, want.scale, 1e-4) << "t=" << t;
    EXPECT_NEAR(got.cx, want.cx, 1e-4) << "t=" << t;
    EXPECT_NEAR(got.cy, want.cy, 1e-4) << "t=" << t;
}

// The glide exactly as the zoom is described: walk every later click of the cluster in turn.
ZoomState walkedState(const ZoomPath& path, double t) {
    for (const auto& c : path.clusters) {
        if (t < c.start() || t > c.end()) continue;
        const auto& s = path.settings;
        // g is the share of the zoom in force: it rises to 1 at the first click, stays there until
        // holdEnd(), then falls back to 0.
        double g = 1;
        if (t < c.clicks.front().t) g = smoothstep((t - c.start()) / s.zoomIn);
        else if (t > c.holdEnd()) g = 1 - smoothstep((t - c.holdEnd()) / s.zoomOut);
        double px = c.clicks[0].x, py = c.clicks[0].y;
        for (std::size_t i = 1; i < c.clicks.size(); ++i) {
            // A glide ends at its click and is never longer than the gap before it, but the 0.05 s
            // floor keeps the division below from dividing by zero when two clicks share a time.
            const double d = std::min(s.travel, std::max(c.clicks[i].t - c.clicks[i - 1].t, 0.05));
            const double k = smoothstep((t - (c.clicks[i].t - d)) / d);
            // Each glide starts from the blended position so far, not from the previous click, so
            // overlapping glides join without a jump. The clicks must therefore be taken in time
            // order.
            px += k * (c.clicks[i].x - px);
            py += k * (c.clicks[i].y - py);
        }
        const double S = (s.scale - 1) * g + 1;
        // The centre stays half a crop width from the edges. With S = 1.5 and g = 0.5, a click at
        // 0.9 aims at 0.7, but the limit is 1 - 0.5 / 1.5 = 0.66667.
        return {S, std::clamp(0.5 + g * (px - 0.5), 0.5 / S, 1 - 0.5 / S),
                std::clamp(0.5 + g * (py - 0.5), 0.5 / S, 1 - 0.5 / S)};
    }
    return ZoomState::identity();
}

TEST(ZoomPath, OneClickZoomsInHoldsAndZoomsOut) {
    const ZoomPath path = ZoomPath::make({{5, 0.9, 0.1, MouseButton::left}}, 10, planSettings(2));
    ASSERT_EQ(path.clusterCount(), 1u);
    // The window opens 0.45 s before the click and closes after 1.4 s of hold and 0.6 s of zooming
    // out: 5 + 1.4 + 0.6 = 7.
    EXPECT_DOUBLE_EQ(path.clusters[0].start(), 4.55);
    EXPECT_DOUBLE_EQ(path.clusters[0].end(), 7.0);
    const struct {
        double t;
        ZoomState want;
    } cases[] = {
        {4.5, ZoomState::identity()},  {4.55, {1, 0.5, 0.5}},        {4.775, {1.5, 0.66667, 0.33333}},
        {5.0, {2, 0.75, 0.25}},        {6.4, {2, 0.75, 0.25}},       {6.7, {1.5, 0.66667, 0.33333}},
        {7.0, {1, 0.5, 0.5}},          {7.01, ZoomState::identity()},
    };
    for (const auto& c : cases) expectState(path.state(c.t), c.want, c.t);
    const auto r = path.state(5.5).cropRect();
    EXPECT_EQ(r, (ZoomState::Rect{0.5, 0, 0.5, 0.5})); // the top-right quarter
}

TEST(ZoomPath, ClustersAndGlides) {
    const ZoomSettings s = planSettings(2);
    // A lone click at 0 is zoomed out by 2.0, and one at 2.45 starts zooming in at 2.0. Windows
    // that just touch form one cluster; at 2.6 the second would start at 2.15, leaving a gap.
    EXPECT_EQ(ZoomPath::make({{0, .5, .5}, {2.45, .5, .5}}, 5, s).clusterCount(), 1u);
    const ZoomPath apart = ZoomPath::make({{2.6, .5, .5}, {0, .5, .5}}, 5, s); // any order
    EXPECT_EQ(apart.clusterCount(), 2u);
    EXPECT_EQ(apart.state(2.1), ZoomState::identity()); // between the two windows

    const ZoomPath glide = ZoomPath::make({{1, 0.3, 0.4}, {2, 0.7, 0.6}}, 5, s);
    // The travel time is 0.5 s, so the glide to the click at 2 begins at 1.5, is halfway at 1.75
    // and arrives with the click.
    EXPECT_NEAR(glide.state(1.5).cx, 0.3, 1e-12);
    EXPECT_NEAR(glide.state(1.75).cx, 0.5, 1e-12);
    EXPECT_NEAR(glide.state(2.0).cx, 0.7, 1e-12);

    const ZoomPath same = ZoomPath::make({{1, 0.3, 0.4}, {1, 0.7, 0.6}}, 5, s);
    // The glide takes 0.05 s and ends at the time: at 0.95 s the view still aims at the first.
    EXPECT_NEAR(same.state(0.95).cx, 0.5 + smoothstep(0.4 / 0.45) * (0.3 - 0.5), 1e-12);
    EXPECT_NEAR(same.state(1.0).cx, 0.7, 1e-12);

    // A scale of 1 has nothing to zoom, so the click leaves the whole frame in view.
    EXPECT_EQ(ZoomPath::make({{1, .9, .1}}, 5, planSettings(1)).state(1), ZoomState::identity());
    EXPECT_EQ(ZoomPath::make({}, 5, s).state(1), ZoomState::identity());
    // NaN and values that are too small become the lower limits: 1 for the scale, 0 for the hold
    // and 0.05 s for the three movement times.
    EXPECT_EQ(ZoomSettings::make(std::nan(""), 0, -1, 0.01, std::nan("")), (ZoomSettings{1, 0.05, 0, 0.05, 0.05}));
}

TEST(ZoomPath, BinarySearchAgreesWithTheWalkOnABusyLog) {
    std::vector<ClickSample> clicks;
    std::uint64_t seed = 7;
    // A fixed seed and wrapping 64-bit arithmetic repeat the same log on each run. The top 53 bits
    // fill a double exactly, giving values from 0 up to but not including 1.
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return double(seed >> 11) / double(1ull << 53);
    };
    double t = 0;
    for (int i = 0; i < 400; ++i) {
        // About a fifth of the gaps are zero, two fifths are below 0.06 s and the rest reach up to
        // 3 s. This mixes equal times, glides near the 0.05 s floor and gaps long enough to split
        // clusters.
        t += next() < 0.2 ? 0 : next() < 0.5 ? next() * 0.06 : next() * 3;
        clicks.push_back({t, next() * 1.4 - 0.2, next() * 1.4 - 0.2}); // some outside the frame
    }
    const ZoomPath path = ZoomPath::make(clicks, t, planSettings(2.5));
    // Starting at -1 and ending 3 s after the last click covers times outside the windows too, as
    // hold and zoom-out together last 2 s.
    for (double at = -1; at < t + 3; at += 0.0137) {
        const ZoomState fast = path.state(at), walked = walkedState(path, at);
        ASSERT_NEAR(fast.scale, walked.scale, 1e-9) << at;
        ASSERT_NEAR(fast.cx, walked.cx, 1e-9) << at;
        ASSERT_NEAR(fast.cy, walked.cy, 1e-9) << at;
        const auto r = fast.cropRect();
        ASSERT_GE(r.x, -1e-12);
        ASSERT_LE(r.x + r.width, 1 + 1e-12);
    }
}

TEST(FollowPath, SamplesSmoothAndRamps) {
    const FollowPath empty = FollowPath::make({}, 1.0, 2, 0.35);
    // One second at 30 samples a second, with both ends included, makes 31.
    ASSERT_EQ(empty.xs.size(), 31u);
    for (std::size_t i = 0; i < 31; ++i) EXPECT_EQ(empty.xs[i], 0.5);

    const FollowPath path = FollowPath::make({{0, 0.2, 0.2}, {1, 0.8, 0.7}}, 4, 2, 0.35);
    EXPECT_NEAR(1 - std::exp(-1 / (30 * 0.35)), 0.0908, 1e-4);
    expectState(path.state(0), ZoomState::identity(), 0);
    expectState(path.state(4), ZoomState::identity(), 4);
    expectState(path.state(9), ZoomState::identity(), 9);
    const ZoomState mid = path.state(2.5);
    // At scale 2 the centre cannot pass 0.75, so a pointer at 0.8 is never quite centred.
    EXPECT_EQ(mid.scale, 2);
    EXPECT_GT(mid.cx, 0.7); // well on the way to the pointer's place
    EXPECT_LE(mid.cx, 0.75);

    const FollowPath quick = FollowPath::make({{0, 0.5, 0.5}, {0.5, 0.9, 0.9}}, 2, 2, 0.001);
    // The smoothing time of 0.001 s is raised to 0.01 s: 1 - exp(-1 / (30 * 0.01)) = 0.964326.
    // Sample 15 lies at 0.5 s and is the first to see the new position.
    EXPECT_NEAR(quick.xs[15], 0.5 + 0.4 * 0.964326, 1e-4); // α = 0.964: almost at once

    const FollowPath huge = FollowPath::make({{1e300, 2, -1}}, 1e300, 1e9, 0.35);
    // The sample count is bounded by kLongestSeconds, so an absurd duration cannot exhaust memory.
    EXPECT_LE(huge.xs.size(), std::size_t(30 * FollowPath::kLongestSeconds) + 2);
}

TEST(CropPath, NineBySixteenWindowFollowsClicksEarly) {
    const CropPath wide = CropPath::make({}, 10, 2880, 1620, 0.5625, 0.6, 0.3, 0.18);
    // The frame is wider than the window's shape, so the full height is kept and the width is
    // 0.5625 / (2880 / 1620) = 0.31640625 of the frame.
    EXPECT_DOUBLE_EQ(wide.cropWidth, 0.31640625);
    EXPECT_DOUBLE_EQ(wide.cropHeight, 1);
    EXPECT_EQ(wide.xs.size(), 301u);
    EXPECT_EQ(wide.center(-1), (CropPath::Point{0.5, 0.5}));
    EXPECT_EQ(wide.center(50), wide.center(10));
    EXPECT_EQ(wide.rect(3), (ZoomState::Rect{0.5 - 0.31640625 / 2, 0, 0.31640625, 1}));

    const CropPath narrow = CropPath::make({}, 1, 1000, 2000, 0.5625, 0.6, 0.3, 0.18);
    // This frame is narrower than 9:16, so the full width is kept and the height is cut instead.
    EXPECT_EQ(narrow.cropWidth, 1);
    EXPECT_NEAR(narrow.cropHeight, 0.5 / 0.5625, 1e-12);

    // The first click is the start; a later one 0.03 across (inside the 0.057 dead band) moves nothing.
    const CropPath still = CropPath::make({{1, 0.5, 0.5}, {3, 0.53, 0.5}}, 6, 2880, 1620, 0.5625, 0.6, 0.3, 0.18);
    for (double x : still.xs) EXPECT_EQ(x, 0.5);

    const CropPath edge = CropPath::make({{0, 0.5, 0.5}, {3, 0, 0.5}}, 6, 2880, 1620, 0.5625, 0.6, 0.3, 0.18);
    // The lead of 0.6 s puts the start of the move at 3 - 0.6 = 2.4 s, between these two times.
    EXPECT_EQ(edge.center(2.3).x, 0.5);  // before the lead: no move
    EXPECT_LT(edge.center(2.5).x, 0.5);  // 0.6 s ahead it starts
    EXPECT_NEAR(edge.center(6).x, 0.31640625 / 2, 1e-6); // against the left edge, never beyond
    for (double x : edge.xs) EXPECT_GE(x, 0.31640625 / 2);

    const CropPath square = CropPath::make({}, 1, 1, 0, 0.5625, 0.6, 0.3, 0.18); // height read as 1
    EXPECT_EQ(square.cropWidth, 0.5625);
    EXPECT_EQ(square.cropHeight, 1);
}

} // namespace
} // namespace tocka
