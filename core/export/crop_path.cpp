/*
 * Precomputes the centre of a sliding crop window at a fixed sample rate, then answers lookups by
 * interpolating between neighbouring samples. Clicks move a target, a damped spring pulls the
 * centre after it, and both are clamped so the window stays inside the frame.
 */
#include "core/export/crop_path.h"

#include <algorithm>
#include <cmath>

namespace tocka {

CropPath CropPath::make(std::vector<ClickSample> points, double duration, double width, double height, double aspect,
                        double lead, double response, double deadBand) {
    std::stable_sort(points.begin(), points.end(), [](const ClickSample& a, const ClickSample& b) { return a.t < b.t; });
    CropPath path;
    path.duration = std::isnan(duration) ? 0 : std::clamp(duration, 0.0, FollowPath::kLongestSeconds);
    // One sample per step plus one for the end, and at least two so that center() has a pair to
    // interpolate: 1.01 s gives 31 + 1 = 32.
    const std::size_t n = std::max<std::size_t>(std::size_t(std::ceil(kRate * path.duration)) + 1, 2);
    const double source = width / std::max(height, 1.0);
    // At most one side shrinks. A 1920 x 1080 source with aspect 9/16 gives a width of about 0.316
    // and a height of 1, which pins the vertical centre at 0.5.
    path.cropWidth = std::min(aspect / source, 1.0);
    path.cropHeight = std::min(source / aspect, 1.0);
    const double hw = path.cropWidth / 2, hh = path.cropHeight / 2;
    auto clampX = [&](double x) { return std::clamp(x, hw, 1 - hw); };
    auto clampY = [&](double y) { return std::clamp(y, hh, 1 - hh); };

    double cx = points.empty() ? 0.5 : clampX(points.front().x);
    double cy = points.empty() ? 0.5 : clampY(points.front().y);
    double tx = cx, ty = cy, vx = 0, vy = 0;
    const double omega = response >= 0.05 ? 2 / response : 40;
    path.xs.resize(n);
    path.ys.resize(n);
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double tau = double(i) / kRate;
        for (; next < points.size() && points[next].t - lead <= tau; ++next) {
            const ClickSample& p = points[next];
            // Measured from the target, not from the moving centre, so a click during a slide is
            // judged by where the window is heading. A dead band of 0.18 on a width of 0.316
            // ignores moves up to about 0.057.
            if (std::abs(p.x - tx) > deadBand * path.cropWidth) tx = clampX(p.x);
            if (std::abs(p.y - ty) > deadBand * path.cropHeight) ty = clampY(p.y);
        }
        vx += (omega * omega * (tx - cx) - 2 * omega * vx) / kRate;
        vy += (omega * omega * (ty - cy) - 2 * omega * vy) / kRate;
        cx = clampX(cx + vx / kRate);
        cy = clampY(cy + vy / kRate);
        path.xs[i] = cx;
        path.ys[i] = cy;
    }
    return path;
}

CropPath::Point CropPath::center(double t) const {
    if (xs.size() < 2) return {};
    const double tc = std::isnan(t) ? 0 : std::clamp(t, 0.0, duration);
    const double f = rate * tc;
    // Stops one short of the last sample so i + 1 exists; at the end of a 1 s path, f = 30 gives i
    // = 29 and u = 1.
    const std::size_t i = std::min(std::size_t(f), xs.size() - 2);
    const double u = f - double(i);
    return {xs[i] + (xs[i + 1] - xs[i]) * u, ys[i] + (ys[i + 1] - ys[i]) * u};
}

ZoomState::Rect CropPath::rect(double t) const {
    const Point c = center(t);
    return {c.x - cropWidth / 2, c.y - cropHeight / 2, cropWidth, cropHeight};
}

} // namespace tocka
