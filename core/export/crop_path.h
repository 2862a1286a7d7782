#pragma once
// The moving window of a vertical clip: a 9:16 crop of a landscape recording that slides towards
// where the user clicks, a little before each click (the lead), ignoring moves smaller than the
// dead band and easing in and out on a critically damped spring stepped at 30 Hz. Computed once
// from the click log; each exported frame then costs one interpolation.
//
// Positions are fractions of the frame (x from the left, y from the top); times are seconds of
// the recording. The samples cover at most FollowPath::kLongestSeconds.

#include <vector>

#include "core/export/zoom_paths.h"
#include "core/recorder/recording_event_log.h"

namespace tocka {

struct CropPath {
    static constexpr int outputWidth = 1080;
    static constexpr int outputHeight = 1920;
    static constexpr double kRate = 30;

    // The clip's motion: the window moves 0.6 s ahead of a click, settles in about 0.3 s, and
    // stays for clicks closer than 0.18 of the window's size to where it is heading.
    static constexpr double kClipAspect = 9.0 / 16.0;
    static constexpr double kClipLead = 0.6;
    static constexpr double kClipResponse = 0.3;
    static constexpr double kClipDeadBand = 0.18;

    double cropWidth = 1;  // fraction of the frame width, at most 1
    double cropHeight = 1; // fraction of the frame height, at most 1
    double duration = 0;
    double rate = kRate;
    std::vector<double> xs, ys; // the window's centre per sample, at least 2 entries

    // `points` in any order; `width` and `height` of the source in pixels; `aspect` of the window
    // (width ÷ height); `lead` and `response` in seconds; `deadBand` a fraction of the window's
    // size on each axis.
    static CropPath make(std::vector<ClickSample> points, double duration, double width, double height, double aspect,
                         double lead, double response, double deadBand);

    struct Point {
        double x = 0.5, y = 0.5;
        bool operator==(const Point&) const = default;
    };
    Point center(double t) const;
    ZoomState::Rect rect(double t) const;
};

} // namespace tocka
