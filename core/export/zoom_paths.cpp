/*
 * Works out how far a recording is magnified and where the view is centred at a given time, in two
 * ways. ZoomPath groups clicks into clusters and derives the state from them on request;
 * FollowPath smooths cursor samples into a fixed-rate track beforehand and interpolates it. Both
 * finish in placeView, which keeps the view inside the frame, and return the identity state when
 * there is nothing to zoom. The make functions sort by time first, and the later searches and
 * sweeps depend on that order.
 */
#include "core/export/zoom_paths.h"

#include <algorithm>
#include <cmath>

namespace tocka {

namespace {

// NaN is tested on its own because std::max would return it here instead of the bound.
double atLeast(double value, double bound) { return std::isnan(value) ? bound : std::max(value, bound); }

// The centre moved towards `p` by the zoom amount `g`, kept so the view stays in the frame.
ZoomState placeView(double scale, double g, double px, double py) {
    const double s = (scale - 1) * g + 1;
    // The view is 1/s of the frame, so its centre must stay 0.5/s from each edge. With scale 2, g
    // 0.5 and px 0.9, s is 1.5 and the wanted centre 0.7 is held at about 0.667. An s below 1
    // would put lo above hi, which std::clamp does not allow; the callers return early for scales
    // of 1 or less.
    const double lo = 0.5 / s, hi = 1 - 0.5 / s;
    return {s, std::clamp(0.5 + g * (px - 0.5), lo, hi), std::clamp(0.5 + g * (py - 0.5), lo, hi)};
}

} // namespace

double smoothstep(double u) {
    // Clamping lets callers pass times outside a ramp: before it the result is 0, after it 1.
    u = std::clamp(u, 0.0, 1.0);
    return (3 - 2 * u) * u * u;
}

ZoomState::Rect ZoomState::cropRect() const {
    return {cx - 0.5 / scale, cy - 0.5 / scale, 1 / scale, 1 / scale};
}

ZoomSettings ZoomSettings::make(double scale, double zoomIn, double hold, double zoomOut, double travel) {
    // The 0.05 s minimums keep the ramp and glide divisions in ZoomPath::state away from zero.
    return {atLeast(scale, 1), atLeast(zoomIn, 0.05), atLeast(hold, 0), atLeast(zoomOut, 0.05), atLeast(travel, 0.05)};
}

ZoomPath ZoomPath::make(std::vector<ClickSample> clicks, double duration, const ZoomSettings& settings) {
    std::stable_sort(clicks.begin(), clicks.end(), [](const ClickSample& a, const ClickSample& b) { return a.t < b.t; });
    ZoomPath path;
    path.settings = settings;
    path.duration = duration;
    for (const ClickSample& click : clicks) {
        if (!path.clusters.empty()) {
            Cluster& last = path.clusters.back();
            // Joins the last cluster when its zoom-out would still be running, or just ending, as
            // this click's zoom-in starts. With zoom-in 0.5, hold 2 and zoom-out 0.5, a click at 1
            // s lasts until 3.5 s, so one at 4 s joins and one at 4.1 s opens a new cluster.
            if (last.clicks.back().t + last.settingsHold + last.settingsZoomOut >= click.t - settings.zoomIn) {
                last.clicks.push_back(click);
                continue;
            }
        }
        path.clusters.push_back({{click}, settings.zoomIn, settings.hold, settings.zoomOut});
    }
    return path;
}

ZoomState ZoomPath::state(double t) const {
    if (settings.scale <= 1 || clusters.empty() || std::isnan(t)) return ZoomState::identity();
    // The windows never overlap and come in time order: the one that may hold t is the last
    // that starts at or before it.
    auto next = std::upper_bound(clusters.begin(), clusters.end(), t,
                                 [](double time, const Cluster& c) { return time < c.start(); });
    if (next == clusters.begin()) return ZoomState::identity();
    const Cluster& cluster = *std::prev(next);
    if (t > cluster.end()) return ZoomState::identity();

    const double first = cluster.clicks.front().t, holdEnd = cluster.holdEnd();
    double g = 1;
    if (t < first) g = smoothstep((t - cluster.start()) / settings.zoomIn);
    else if (t > holdEnd) g = 1 - smoothstep((t - holdEnd) / settings.zoomOut);

    // Every click at or before t has been reached; only the glides after it can be under way.
    const std::vector<ClickSample>& clicks = cluster.clicks;
    auto reached = std::upper_bound(clicks.begin(), clicks.end(), t,
                                    [](double time, const ClickSample& c) { return time < c.t; });
    // During the zoom-in no click has been reached yet, so the view already aims at the first one.
    std::size_t i = reached == clicks.begin() ? 0 : std::size_t(reached - clicks.begin()) - 1;
    double px = clicks[i].x, py = clicks[i].y;
    for (++i; i < clicks.size(); ++i) {
        const double gap = clicks[i].t - clicks[i - 1].t;
        // A glide ends exactly at its click and takes the travel time, or the gap if that is
        // shorter. With travel 0.6, clicks at 2.0 and 2.4 s glide for 0.4 s. At the click's own
        // time s is 1, so making that click the new starting point causes no jump.
        const double d = std::min(settings.travel, std::max(gap, 0.05));
        const double s = smoothstep((t - (clicks[i].t - d)) / d);
        if (s <= 0) break; // the later glides have not begun either
        px += s * (clicks[i].x - px);
        py += s * (clicks[i].y - py);
    }
    return placeView(settings.scale, g, px, py);
}

FollowPath FollowPath::make(std::vector<CursorSample> samples, double duration, double scale, double smoothing) {
    std::stable_sort(samples.begin(), samples.end(), [](const CursorSample& a, const CursorSample& b) { return a.t < b.t; });
    FollowPath path;
    path.duration = std::isnan(duration) ? 0 : std::clamp(duration, 0.0, kLongestSeconds);
    path.scale = atLeast(scale, 1);
    const std::size_t n = std::max<std::size_t>(std::size_t(std::ceil(kRate * path.duration)) + 1, 2);
    path.xs.resize(n);
    path.ys.resize(n);
    // Starting at the first sample avoids a drift from the middle of the frame at the beginning.
    double x = samples.empty() ? 0.5 : samples.front().x, y = samples.empty() ? 0.5 : samples.front().y;
    double tx = x, ty = y;
    // The smoothing time in steps: 0.1 s is 3 steps and closes about 28% of the distance per step.
    // Below 0.01 s it stays at 0.3, the value 0.01 gives, or about 96%.
    const double frames = smoothing >= 0.01 ? kRate * smoothing : 0.3;
    const double alpha = 1 - std::exp(-1 / frames);
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double time = double(i) / kRate;
        // Takes in the samples due by this step, the latest winning; between samples the target
        // stands still.
        while (next < samples.size() && samples[next].t <= time) {
            tx = samples[next].x;
            ty = samples[next].y;
            ++next;
        }
        x += alpha * (tx - x);
        y += alpha * (ty - y);
        path.xs[i] = x;
        path.ys[i] = y;
    }
    return path;
}

ZoomState FollowPath::state(double t) const {
    if (scale <= 1 || !(duration > 0) || xs.size() < 2 || std::isnan(t)) return ZoomState::identity();
    const double tc = std::clamp(t, 0.0, duration);
    const double f = rate * tc;
    const std::size_t i = std::min(std::size_t(f), xs.size() - 2);
    const double u = f - double(i);
    const double cx = xs[i] + (xs[i + 1] - xs[i]) * u, cy = ys[i] + (ys[i + 1] - ys[i]) * u;
    // The smaller ramp wins, so the view is unzoomed at both ends, and a recording shorter than
    // two ramps never reaches the full scale.
    const double g = std::min(smoothstep(tc / ramp), smoothstep((duration - tc) / ramp));
    return placeView(scale, g, cx, cy);
}

} // namespace tocka
