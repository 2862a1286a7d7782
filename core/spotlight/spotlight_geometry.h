#pragma once
// The cursor spotlight's arithmetic: the two looks (dim the rest, or a magnifier lens) and the
// rectangles a pointer position, a radius and a zoom give. Plain values in points of the desktop,
// origin at its top-left corner, y downwards; screen-local coordinates have their origin at the
// screen frame's top-left corner. Nothing here clamps a radius, dim or zoom into its range: the
// functions only guard against degenerate values (a radius below 1, a zoom below 1, an empty
// display). clampRadius/clampDim/clampZoom are for the places that use stored values.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/foundation/enum_strings.h"

namespace tocka {

enum class SpotlightMode { spotlight, magnifier };

template <>
inline constexpr EnumStrings<SpotlightMode, 2> kEnumStrings<SpotlightMode>{
    {{{SpotlightMode::spotlight, "spotlight"}, {SpotlightMode::magnifier, "magnifier"}}}};

namespace SpotlightModes {
inline constexpr std::array<SpotlightMode, 2> allCases{SpotlightMode::spotlight, SpotlightMode::magnifier};
// "Spotlight (dim the rest)", "Magnifier lens".
std::string_view title(SpotlightMode mode);
} // namespace SpotlightModes

namespace SpotlightGeometry {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool operator==(const Rect&) const = default;
};

struct ClosedRange {
    double lower;
    double upper;
};

inline constexpr double defaultRadius = 140;
inline constexpr double defaultDim = 0.55;
inline constexpr ClosedRange radiusRange{60, 320};
inline constexpr ClosedRange dimRange{0.2, 0.9};
inline constexpr ClosedRange zoomRange{1.5, 4};

// A stored value held to its range where it is used; a value that is not a number gives the
// default (the zoom's is 2).
double clampRadius(double radius);
double clampDim(double dim);
double clampZoom(double zoom);

// The bounding square of the hole around `center` (desktop points) in `screenFrame`'s local
// coordinates; none when the square does not reach the screen. Not clipped to the screen.
std::optional<Rect> holeRect(Point center, double radius, const Rect& screenFrame);

// Whether a move from `last` to `current` is worth a redraw: no last position, or at least
// `threshold` on either axis.
bool needsRedraw(const std::optional<Point>& last, Point current, double threshold);

// A 2r square centred on `center`, its centre kept inside `screenFrame`.
Rect lensFrame(Point center, double radius, const Rect& screenFrame);

// The part of a display's image a lens of `radius` at `zoom` shows around `point` (display-
// local, top-left origin), in unit coordinates of the image (top-left origin). It slides to stay
// wholly inside the display.
Rect sourceRect(Point point, double radius, double zoom, Size displaySize);

// A unit rectangle with a top-left origin as one with a bottom-left origin.
Rect flippedUnitRect(const Rect& rect);

} // namespace SpotlightGeometry
} // namespace tocka
