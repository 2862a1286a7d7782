#pragma once
// The arithmetic of a running recording and of picking its area: where a press or the pointer
// lies within the recorded rectangle, the name of a new movie, the rectangle a drag selects and
// where the countdown sits. Plain values; the app layer converts to and from its windows.

#include <optional>
#include <string>

#include "core/recorder/recording_event_log.h"

namespace tocka::CaptureGeometry {

// A rectangle in desktop points, origin at the top-left corner, y downwards.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// The smallest side of an area recording, in points.
inline constexpr double kMinimumAreaSide = 80;

// A press at `at` as fractions of `frame`; none when it lies outside the frame (its right and
// bottom edges belong to the outside) or the frame is empty.
std::optional<Point> pressFraction(const Rect& frame, Point at);

// The pointer at `at` as fractions of `frame`, each held to 0...1 (a value that is not a number
// becomes 0): a pointer outside the frame is logged on its nearest edge.
Point pointerFraction(const Rect& frame, Point at);

// A time on the movie's time line: `now` minus the movie's first frame, both on the monotonic
// clock. None before the first frame, for a time before it, or one that is not a number.
std::optional<double> movieTime(double now, std::optional<double> firstFrame);

// The log the sidecar gets: everything after `duration` dropped (order kept), the duration set.
RecordingEventLog finalLog(const RecordingEventLog& log, double duration);

// "tocka yyyy-MM-dd at HH.mm.ss.mov" for a local date and time.
std::string movieFileName(int year, int month, int day, int hour, int minute, int second);

// The rectangle a drag from `origin` to `to` selects on a view of `bounds` (its own
// coordinates, y down): the two points' rectangle clipped to the view and grown to whole
// points. Empty (zero width or height) when nothing of it is on the view.
Rect dragRect(Point origin, Point to, const Rect& bounds);

// The area a finished pick gives: the selection when both sides are at least `minimumSide`
// (kMinimumAreaSide for a recording), else none.
std::optional<Rect> pickedArea(const std::optional<Rect>& selection, double minimumSide = kMinimumAreaSide);

// The middle of the countdown: the middle of `screen` (desktop points), or of `area` (relative
// to the screen's top-left corner) when there is one.
Point countdownCentre(const Rect& screen, const std::optional<Rect>& area);

} // namespace tocka::CaptureGeometry
