/*
 * Splits a duration into GIF frames with whole-hundredth delays and works out an even output size.
 */
#include "core/export/gif_timing.h"

#include <algorithm>
#include <cmath>

namespace tocka {

std::vector<GIFTiming::Frame> GIFTiming::frames(double duration, double fps) {
    std::vector<Frame> out;
    if (!(duration > 0.000001) || !(fps > 0) || !std::isfinite(duration)) return out;
    const double step = 1.0 / std::min(fps, kMaxFramesPerSecond);
    out.reserve(static_cast<std::size_t>(std::min(duration / step + 2, 100000.0)));
    double t = 0;
    double carry = 0;
    do {
        carry += std::min(duration - t, step);
        // The carry holds time not yet shown. At 15 frames per second 0.0667 rounds to 7, leaving
        // -0.0033, so the next sum is 0.0633 and rounds to 6.
        long long n = std::llround(carry * 100);
        if (n < 3) n = kShortestDelayHundredths;
        const double delay = double(n) / 100;
        out.push_back({t, delay});
        carry -= delay;
        t += step;
    } while (t < duration - 0.000001);
    return out;
}

GIFTiming::Size GIFTiming::size(int width, int height, int maxWidth) {
    if (width < 1 || height < 1) return {};
    const int w = std::min(width, std::max(maxWidth, kNarrowestWidth));
    long long h = std::llround(double(height) * w / width);
    // Odd heights go down by one, as widths do below: 101 x 51 gives 100 x 50.
    h -= h % 2;
    if (h < 3) h = 2;
    return {w - w % 2, int(h)};
}

} // namespace tocka
