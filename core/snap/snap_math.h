#pragma once
// The geometry of window snapping, as pure functions: which display a window is on, the frame of
// a fraction of a display, the plan of a snap action (with a half pressed again moving the window
// to the neighbouring display), the flip between the two coordinate systems in play, and the
// drag-to-edge zone under the pointer.
//
// Coordinates: every frame handed in or returned is in global display space, origin at the
// bottom-left corner of the primary display, y growing upwards. Window frames as the window
// manager speaks them (origin top-left of the primary display, y downwards) are converted with
// flip() and the primary display's height before planning and back before moving.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/snap/snap_action.h"

namespace tocka {

// An origin and a size; min, max and mid are taken on the standardised form (negative sizes
// flipped).
struct SnapRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const SnapRect&) const = default;

    SnapRect standardized() const;
    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    // Edges included.
    bool contains(double px, double py) const;
    // The area both share; 0 when they do not overlap.
    double intersectionArea(const SnapRect& other) const;
};

struct SnapPoint {
    double x = 0;
    double y = 0;
    bool operator==(const SnapPoint&) const = default;
};

// One display: its whole frame and the part docks and panels leave free.
struct SnapScreen {
    SnapRect frame;
    SnapRect visibleFrame;
    bool operator==(const SnapScreen&) const = default;
};

// What a window allows for its own size (ICCCM size hints): the steps it resizes in (a terminal's
// character cell) and its smallest and largest size; 0 means no rule.
struct WindowSizeRules {
    double widthStep = 0;
    double heightStep = 0;
    double minWidth = 0;
    double minHeight = 0;
    double maxWidth = 0;
    double maxHeight = 0;
    bool operator==(const WindowSizeRules&) const = default;
};

enum class SnapDirection { leftward, rightward };

namespace SnapMath {

// Tolerance of the pressed-again test, in points.
inline constexpr double kPressedAgainTolerance = 3;
// The drag-to-edge band at each edge and the length of each corner zone, in points.
inline constexpr double kDragEdge = 5;
inline constexpr double kDragCorner = 40;

// The frame of a fraction (clamped first) of a visible frame; its four edges are rounded to whole
// points, halves away from zero, so neighbouring fractions tile without gaps.
SnapRect rect(const FractionRect& fraction, const SnapRect& visible);
// The window centred in `visible`, shrunk to it when larger; the origin rounded, the size not.
SnapRect centered(const SnapRect& window, const SnapRect& visible);
// The screen whose frame shows most of the window (a tie keeps the earlier one); when none
// overlaps it, the screen nearest the window's centre. None for no screens.
std::optional<std::size_t> bestScreenIndex(const std::vector<SnapScreen>& screens, const SnapRect& window);
// The first screen whose frame holds the point (edges included), else the nearest one. None for
// no screens.
std::optional<std::size_t> screenIndex(SnapPoint point, const std::vector<SnapScreen>& screens);
// The screen whose centre lies strictly left (right) of the screen at `index` and is nearest to it
// horizontally; a tie keeps the earlier one. `index` must be valid.
std::optional<std::size_t> nextScreenIndex(std::size_t index, const std::vector<SnapScreen>& screens,
                                           SnapDirection direction);
// minX, minY, width and height each within `tolerance`.
bool approximatelyEqual(const SnapRect& a, const SnapRect& b, double tolerance);
// Whether a window already stands where `target` puts it: within the pressed-again tolerance, or,
// for a window with size rules, with its left and top edges there and a size the rules allow as
// the nearest to the target's (short of it by less than one step, or held at its limit).
bool matchesTarget(const SnapRect& window, const SnapRect& target, const WindowSizeRules& rules = {});
// The target frame of `action` for a window; a left or right half that the window already fills
// moves it to the facing half of the neighbouring display. None for no screens.
std::optional<SnapRect> plan(SnapAction action, const SnapRect& window, const std::vector<SnapScreen>& screens,
                             const WindowSizeRules& rules = {});
// A custom layout's fraction on the display showing most of the window. None for no screens.
std::optional<SnapRect> layoutFrame(const FractionRect& fraction, const SnapRect& window,
                                    const std::vector<SnapScreen>& screens);
// Mirrors between bottom-left and top-left origins about the primary display's height.
SnapRect flip(const SnapRect& rect, double primaryHeight);
SnapPoint flipPoint(SnapPoint point, double primaryHeight);
// The drag-to-edge zone of `point` on a display's full `frame`: corners give quarters, the top
// edge maximises, the left and right edges give halves; the bottom edge alone gives nothing.
// Points up to 1 point outside the frame still count.
std::optional<SnapAction> dragZone(SnapPoint point, const SnapRect& frame, double edge = kDragEdge,
                                   double corner = kDragCorner);

} // namespace SnapMath

} // namespace tocka
