/*
 * Computes where a snapped window goes, which screen it belongs to and which action a dragged
 * pointer asks for. Screen and window rectangles have y growing upwards, so maxY is the top edge,
 * while fractions are measured downwards from the top; rect() converts between the two. plan()
 * picks the screen by overlap, builds the target in its visible frame and, for a half already in
 * place, moves on to the neighbouring screen. Nothing here keeps state: a repeated press is
 * recognised from the window's present position alone.
 */
#include "core/snap/snap_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tocka {

// Gives the same area with sizes that are not negative: x 10 with width -4 becomes x 6 with width
// 4. The edge methods go through this, so they hold for rectangles given either way round.
SnapRect SnapRect::standardized() const {
    SnapRect out = *this;
    if (out.width < 0) {
        out.x += out.width;
        out.width = -out.width;
    }
    if (out.height < 0) {
        out.y += out.height;
        out.height = -out.height;
    }
    return out;
}

double SnapRect::minX() const { return standardized().x; }
double SnapRect::maxX() const {
    const SnapRect s = standardized();
    return s.x + s.width;
}
double SnapRect::minY() const { return standardized().y; }
double SnapRect::maxY() const {
    const SnapRect s = standardized();
    return s.y + s.height;
}

// All four edges count as inside, so a point on the border shared by two screens is in both, and
// the caller's search order decides.
bool SnapRect::contains(double px, double py) const {
    return minX() <= px && px <= maxX() && minY() <= py && py <= maxY();
}

double SnapRect::intersectionArea(const SnapRect& other) const {
    const double w = std::min(maxX(), other.maxX()) - std::max(minX(), other.minX());
    const double h = std::min(maxY(), other.maxY()) - std::max(minY(), other.minY());
    // Tested before multiplying, since two negative overlaps would give a positive area for
    // rectangles that are apart on both axes.
    if (w <= 0 || h <= 0) return 0;
    return w * h;
}

namespace SnapMath {

namespace {

// Along each axis the distance is 0 while the point lies within the frame's span, else the gap to
// the nearer edge. A point 3 to the right and 4 above the frame is 5 away.
double distanceToFrame(SnapPoint p, const SnapRect& frame) {
    const double dx = std::max({frame.minX() - p.x, p.x - frame.maxX(), 0.0});
    const double dy = std::max({frame.minY() - p.y, p.y - frame.maxY(), 0.0});
    return std::sqrt(dx * dx + dy * dy);
}

// A size the window's rules accept as standing at `target` along one axis.
bool sizeFits(double size, double target, double step, double minimum, double maximum) {
    if (std::abs(size - target) <= kPressedAgainTolerance) return true;
    // Short of the target by less than one resize step.
    if (step > 1 && size <= target && target - size < step + kPressedAgainTolerance) return true;
    // Held at a limit the target lies beyond.
    if (maximum > 0 && target > maximum && std::abs(size - maximum) <= kPressedAgainTolerance) return true;
    // A minimum of 0 means no limit. With a minimum of 1000 and a target of 960, a window standing
    // at 1000 fits, as it cannot get closer.
    if (minimum > 0 && target < minimum && std::abs(size - minimum) <= kPressedAgainTolerance) return true;
    return false;
}

} // namespace

SnapRect rect(const FractionRect& fraction, const SnapRect& visible) {
    const FractionRect f = fraction.clamped();
    const SnapRect v = visible.standardized();
    // The edges are rounded, not the sizes, so neighbouring areas meet without gap or overlap. In
    // a visible frame 1000 wide starting at 0, the thirds have edges at 0, 333, 667 and 1000, and
    // so widths of 333, 334 and 333.
    const double left = std::round(v.minX() + v.width * f.x);
    const double right = std::round(v.minX() + v.width * (f.x + f.width));
    const double top = std::round(v.maxY() - v.height * f.y);
    const double bottom = std::round(v.maxY() - v.height * (f.y + f.height));
    return {left, bottom, right - left, top - bottom};
}

SnapRect centered(const SnapRect& window, const SnapRect& visible) {
    const SnapRect w = window.standardized();
    const SnapRect v = visible.standardized();
    // A window larger than the visible frame is shrunk to it; a smaller one keeps its size.
    const double width = std::min(w.width, v.width);
    const double height = std::min(w.height, v.height);
    return {std::round(v.midX() - width * 0.5), std::round(v.midY() - height * 0.5), width, height};
}

std::optional<std::size_t> bestScreenIndex(const std::vector<SnapScreen>& screens, const SnapRect& window) {
    if (screens.empty()) return std::nullopt;
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const double area = screens[i].frame.intersectionArea(window);
        // The strict comparison lets the earlier screen win a tie and ignores screens the window
        // merely touches. With no overlap at all, the window's centre decides below.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best) return best;
    return screenIndex({window.midX(), window.midY()}, screens);
}

std::optional<std::size_t> screenIndex(SnapPoint point, const std::vector<SnapScreen>& screens) {
    if (screens.empty()) return std::nullopt;
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (screens[i].frame.contains(point.x, point.y)) return i;
    // Needs no distance, as the one screen is the answer wherever the point lies.
    if (screens.size() == 1) return 0;
    std::size_t nearest = 0;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const double d = distanceToFrame(point, screens[i].frame);
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = i;
        }
    }
    return nearest;
}

std::optional<std::size_t> nextScreenIndex(std::size_t index, const std::vector<SnapScreen>& screens,
                                           SnapDirection direction) {
    if (index >= screens.size()) return std::nullopt;
    const double from = screens[index].frame.midX();
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (i == index) continue;
        const double centre = screens[i].frame.midX();
        // Sides are judged by horizontal centres alone. A screen straight above or below has the
        // same centre and is on neither side, and the search does not wrap round, so the outermost
        // screen has no neighbour.
        const bool onSide = direction == SnapDirection::leftward ? centre < from : centre > from;
        if (!onSide) continue;
        const double d = std::abs(centre - from);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

bool approximatelyEqual(const SnapRect& a, const SnapRect& b, double tolerance) {
    const SnapRect s = a.standardized();
    const SnapRect t = b.standardized();
    return std::abs(s.x - t.x) <= tolerance && std::abs(s.y - t.y) <= tolerance &&
           std::abs(s.width - t.width) <= tolerance && std::abs(s.height - t.height) <= tolerance;
}

bool matchesTarget(const SnapRect& window, const SnapRect& target, const WindowSizeRules& rules) {
    if (approximatelyEqual(window, target, kPressedAgainTolerance)) return true;
    // Default rules give no reason for a window to differ from its target, so the plain comparison
    // above is final.
    if (rules == WindowSizeRules{}) return false;
    // A window the manager placed by its top-left corner at a size its rules allowed.
    if (std::abs(window.minX() - target.minX()) > kPressedAgainTolerance) return false;
    // The top edge is compared, not the bottom: a window kept shorter than the target still hangs
    // from the same top while its bottom lies higher.
    if (std::abs(window.maxY() - target.maxY()) > kPressedAgainTolerance) return false;
    const SnapRect w = window.standardized();
    const SnapRect t = target.standardized();
    return sizeFits(w.width, t.width, rules.widthStep, rules.minWidth, rules.maxWidth) &&
           sizeFits(w.height, t.height, rules.heightStep, rules.minHeight, rules.maxHeight);
}

// With two screens side by side, pressing leftHalf for a window on the left half of the right
// screen sends it to the right half of the left screen. The next press finds it there, not yet at
// that screen's left half, and moves it to it. A further press has no screen to go to and returns
// the same target.
std::optional<SnapRect> plan(SnapAction action, const SnapRect& window, const std::vector<SnapScreen>& screens,
                             const WindowSizeRules& rules) {
    const std::optional<std::size_t> i = bestScreenIndex(screens, window);
    if (!i) return std::nullopt;
    // The screen was chosen by its full frame, but the window is placed within the visible part.
    const SnapRect& visible = screens[*i].visibleFrame;
    const std::optional<FractionRect> fraction = SnapActions::fraction(action);
    if (!fraction) return centered(window, visible);
    const SnapRect target = rect(*fraction, visible);
    if (action != SnapAction::leftHalf && action != SnapAction::rightHalf) return target;
    if (!matchesTarget(window, target, rules)) return target;
    const bool left = action == SnapAction::leftHalf;
    const std::optional<std::size_t> next =
        nextScreenIndex(*i, screens, left ? SnapDirection::leftward : SnapDirection::rightward);
    if (!next) return target;
    const SnapAction facing = left ? SnapAction::rightHalf : SnapAction::leftHalf;
    return rect(*SnapActions::fraction(facing), screens[*next].visibleFrame);
}

std::optional<SnapRect> layoutFrame(const FractionRect& fraction, const SnapRect& window,
                                    const std::vector<SnapScreen>& screens) {
    const std::optional<std::size_t> i = bestScreenIndex(screens, window);
    if (!i) return std::nullopt;
    return rect(fraction, screens[*i].visibleFrame);
}

// The new y is the distance from the primary height down to the rectangle's top edge. With a
// height of 1080, y 100 and height 200 become y 780, and a second flip gives 100 again.
SnapRect flip(const SnapRect& r, double primaryHeight) {
    const SnapRect s = r.standardized();
    return {s.x, primaryHeight - s.maxY(), s.width, s.height};
}

SnapPoint flipPoint(SnapPoint point, double primaryHeight) { return {point.x, primaryHeight - point.y}; }

std::optional<SnapAction> dragZone(SnapPoint p, const SnapRect& frame, double edge, double corner) {
    // Grown by 1 on each side so that a pointer resting on the border or just past it still
    // counts; the distances below may then be as low as -1.
    const SnapRect grown{frame.minX() - 1, frame.minY() - 1, frame.standardized().width + 2,
                         frame.standardized().height + 2};
    if (!grown.contains(p.x, p.y)) return std::nullopt;
    const double dL = p.x - frame.minX();
    const double dR = frame.maxX() - p.x;
    const double dT = frame.maxY() - p.y;
    const double dB = p.y - frame.minY();
    // Corners are tested before edges, since a point in a corner also meets an edge test. Near one
    // edge, `corner` sets how far along it the quarter reaches: with edge 5 and corner 100, a
    // point 3 from the left and 50 from the top gives the top-left quarter.
    if ((dL <= edge && dT <= corner) || (dT <= edge && dL <= corner)) return SnapAction::topLeftQuarter;
    if ((dR <= edge && dT <= corner) || (dT <= edge && dR <= corner)) return SnapAction::topRightQuarter;
    if ((dL <= edge && dB <= corner) || (dB <= edge && dL <= corner)) return SnapAction::bottomLeftQuarter;
    if ((dR <= edge && dB <= corner) || (dB <= edge && dR <= corner)) return SnapAction::bottomRightQuarter;
    if (dT <= edge) return SnapAction::maximize;
    if (dL <= edge) return SnapAction::leftHalf;
    if (dR <= edge) return SnapAction::rightHalf;
    // Reached inside the frame away from the edges, and also along the bottom edge between its
    // corners, which has no action.
    return std::nullopt;
}

} // namespace SnapMath

} // namespace tocka
