#pragma once
// The timing and size of an exported GIF. GIF delays are whole hundredths of a second, so each
// frame's rounding error is carried into the next: the delays add up to the real duration (7, 6,
// 7, 7, 6, 7 ... hundredths at 15 frames per second) instead of drifting. GIFs never run faster
// than 50 frames per second, and no frame is shown for less than 0.02 s (browsers slow down
// shorter delays).

#include <vector>

namespace tocka {

struct GIFTiming {
    // The fastest rate a GIF is made at.
    static constexpr double kMaxFramesPerSecond = 50;
    // The shortest delay of a frame, in hundredths.
    static constexpr int kShortestDelayHundredths = 2;
    // The narrowest largest width honoured.
    static constexpr int kNarrowestWidth = 16;

    struct Frame {
        double time = 0;  // seconds from the start of the exported range
        double delay = 0; // seconds the frame is shown: whole hundredths, at least 0.02
        bool operator==(const Frame&) const = default;
    };

    // The frames of `duration` seconds at `fps` (capped at 50), in time order; none when the
    // duration is 0.000001 s or less, or the rate is 0 or below (or either is not a number).
    static std::vector<Frame> frames(double duration, double fps);

    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };
    // The output size for a source of `width` x `height` and the largest width `maxWidth` (at
    // least 16): never wider than the source, aspect kept, both even, height at least 2.
    // (0, 0) for an empty source.
    static Size size(int width, int height, int maxWidth);
};

} // namespace tocka
