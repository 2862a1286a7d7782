/*
 * Pure arithmetic on rectangles, points and times for recording and for picking an area, with no
 * state kept between calls. Positions become fractions of the recorded frame, times are counted
 * from the first frame, and a drag becomes a clipped rectangle on whole points. Results that make
 * no sense come back as none or as an empty rectangle.
 */
#include "core/recorder/capture_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tocka::CaptureGeometry {

namespace {

double heldToUnit(double value) {
    // Tested first because std::clamp would hand a NaN back unchanged.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

std::optional<Point> pressFraction(const Rect& frame, Point at) {
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(frame.width > 0) || !(frame.height > 0)) return std::nullopt;
    const bool inside = at.x >= frame.x && at.y >= frame.y && at.x < frame.x + frame.width && at.y < frame.y + frame.height;
    if (!inside) return std::nullopt; // also for a point that is not a number
    return Point{(at.x - frame.x) / frame.width, (at.y - frame.y) / frame.height};
}

Point pointerFraction(const Rect& frame, Point at) {
    return {heldToUnit((at.x - frame.x) / frame.width), heldToUnit((at.y - frame.y) / frame.height)};
}

std::optional<double> movieTime(double now, std::optional<double> firstFrame) {
    if (!firstFrame) return std::nullopt;
    const double t = now - *firstFrame;
    if (std::isnan(t) || t < 0) return std::nullopt;
    return t;
}

RecordingEventLog finalLog(const RecordingEventLog& log, double duration) {
    RecordingEventLog out = log;
    out.duration = duration;
    // Only later samples go; one exactly at `duration` stays.
    std::erase_if(out.clicks, [duration](const ClickSample& click) { return click.t > duration; });
    std::erase_if(out.cursor, [duration](const CursorSample& sample) { return sample.t > duration; });
    return out;
}

std::string movieFileName(int year, int month, int day, int hour, int minute, int second) {
    char text[64];
    std::snprintf(text, sizeof text, "tocka %04d-%02d-%02d at %02d.%02d.%02d.mov", year, month, day, hour, minute,
                  second);
    return text;
}

Rect dragRect(Point origin, Point to, const Rect& bounds) {
    const double left = std::max(std::min(origin.x, to.x), bounds.x);
    const double top = std::max(std::min(origin.y, to.y), bounds.y);
    const double right = std::min(std::max(origin.x, to.x), bounds.x + bounds.width);
    const double bottom = std::min(std::max(origin.y, to.y), bounds.y + bounds.height);
    // Checked before rounding, since growing outwards could give an empty selection a size of one
    // point.
    if (right <= left || bottom <= top) return Rect{std::floor(left), std::floor(top), 0, 0};
    const double x = std::floor(left);
    const double y = std::floor(top);
    // Sizes are measured from the rounded corner: a drag from (10.4, 20.6) to (50.2, 30.1) gives x
    // 10, y 20, width 51 - 10 = 41 and height 31 - 20 = 11.
    return Rect{x, y, std::ceil(right) - x, std::ceil(bottom) - y};
}

std::optional<Rect> pickedArea(const std::optional<Rect>& selection, double minimumSide) {
    if (!selection || selection->width < minimumSide || selection->height < minimumSide) return std::nullopt;
    return selection;
}

Point countdownCentre(const Rect& screen, const std::optional<Rect>& area) {
    if (!area) return {screen.x + screen.width / 2, screen.y + screen.height / 2};
    return {screen.x + area->x + area->width / 2, screen.y + area->y + area->height / 2};
}

} // namespace tocka::CaptureGeometry
