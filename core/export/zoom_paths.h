#pragma once
// The camera of an auto-zoomed export: a magnification and a centre per moment, computed once
// from a recording's log. A click zoom (`ZoomPath`) magnifies around groups of clicks, gliding
// from one click to the next; a follow zoom (`FollowPath`) keeps a magnified view that trails
// the pointer smoothly. The export crops each frame to `ZoomState::cropRect` of the state at its
// time.
//
// Positions are fractions of the frame (x from the left, y from the top, 0 to 1); times are
// seconds of the recording. A path never changes after it is built, so one path serves frames
// on several threads at once. Evaluating a state allocates nothing: a click path finds its
// group and the click being glided to by binary search, a follow path interpolates its samples.
//
// Logs come from files a user may edit: positions outside the frame still give views inside it
// (the centre is clamped), and a follow path's samples cover at most kLongestSeconds whatever
// duration it is given (a caller passes the movie's own length).

#include <vector>

#include "core/recorder/recording_event_log.h"

namespace tocka {

struct ZoomState {
    double scale = 1;
    double cx = 0.5;
    double cy = 0.5;
    bool operator==(const ZoomState&) const = default;

    static constexpr ZoomState identity() { return {}; }

    struct Rect {
        double x = 0, y = 0, width = 1, height = 1;
        bool operator==(const Rect&) const = default;
    };
    // What the camera sees: (cx − 0.5/scale, cy − 0.5/scale, 1/scale, 1/scale).
    Rect cropRect() const;
};

// (3 − 2u)·u² of u clamped to [0, 1].
double smoothstep(double u);

struct ZoomSettings {
    double scale = 1;
    double zoomIn = 0.45;
    double hold = 1.4;
    double zoomOut = 0.6;
    double travel = 0.5;

    // Clamped: scale at least 1, zoomIn, zoomOut and travel at least 0.05, hold at least 0; a value
    // that is not a number takes its bound.
    static ZoomSettings make(double scale, double zoomIn, double hold, double zoomOut, double travel);
    bool operator==(const ZoomSettings&) const = default;
};

struct ZoomPath {
    struct Cluster {
        std::vector<ClickSample> clicks; // in time order, never empty
        double settingsZoomIn = 0;
        double settingsHold = 0;
        double settingsZoomOut = 0;

        double start() const { return clicks.front().t - settingsZoomIn; }
        double holdEnd() const { return clicks.back().t + settingsHold; }
        double end() const { return holdEnd() + settingsZoomOut; }
    };

    ZoomSettings settings;
    double duration = 0;
    std::vector<Cluster> clusters;

    // Groups the clicks (any order; equal times keep their order): a click joins the group before
    // when it is at most zoomIn + hold + zoomOut after that group's last click.
    static ZoomPath make(std::vector<ClickSample> clicks, double duration, const ZoomSettings& settings);
    std::size_t clusterCount() const { return clusters.size(); }
    ZoomState state(double t) const;
};

struct FollowPath {
    static constexpr double kRate = 30;
    static constexpr double kRamp = 0.6;
    // 6 hours of samples at most (about 10 MB); the movie's own length is far below it.
    static constexpr double kLongestSeconds = 6 * 3600;

    double scale = 1;
    double duration = 0;
    double rate = kRate;
    std::vector<double> xs, ys; // at least 2 entries each
    double ramp = kRamp;

    // `duration` is clamped to [0, kLongestSeconds] (not a number: 0).
    static FollowPath make(std::vector<CursorSample> samples, double duration, double scale, double smoothing);
    ZoomState state(double t) const;
};

} // namespace tocka
