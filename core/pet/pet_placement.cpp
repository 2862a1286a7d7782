/*
 * Converts the pet's position between stored text, a y-up origin and y-down desktop frames, and
 * moves a square back onto a work area. Stored text goes through parseOrigin and then
 * frameFromOrigin; originOfFrame and formatOrigin take the way back. These are functions of their
 * arguments with no state, so the caller must pass the same primary rectangle in both directions
 * to get the same place.
 */
#include "core/pet/pet_placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tocka {

double PetRect::overlapArea(const PetRect& o) const {
    const double w = std::min(right(), o.right()) - std::max(x, o.x);
    const double h = std::min(bottom(), o.bottom()) - std::max(y, o.y);
    // Both sides are tested because two negative ones, from rectangles apart on both axes, would
    // multiply to a positive area. Rectangles that merely touch give 0.
    return w > 0 && h > 0 ? w * h : 0;
}

namespace PetPlacement {

namespace {
std::string shortestNumber(double v) {
    if (v == 0) v = 0; // no "-0"
    char buffer[64];
    // The shortest form of a double needs at most 24 characters, so the buffer suffices and the
    // result code is not looked at.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::string_view trimmedOriginPart(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::optional<double> originNumber(std::string_view s) {
    s = trimmedOriginPart(s);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end pointer must reach the end of the part, so "12x" is refused. The finite test is
    // needed because from_chars also reads "inf" and "nan".
    if (result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}
} // namespace

std::string formatOrigin(PetPoint origin) {
    return "{" + shortestNumber(origin.x) + ", " + shortestNumber(origin.y) + "}";
}

std::optional<PetPoint> parseOrigin(std::string_view text) {
    if (text.size() > kMaxOriginText) return std::nullopt;
    text = trimmedOriginPart(text);
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, text.size() - 2);
    const auto comma = text.find(',');
    // Exactly one comma is required, so a decimal comma such as "{10,5, 3}" is refused rather than
    // misread.
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) return std::nullopt;
    const auto x = originNumber(text.substr(0, comma));
    const auto y = originNumber(text.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return PetPoint{*x, *y};
}

PetRect frameFromOrigin(PetPoint origin, double w, double h, const PetRect& primary) {
    // The origin is the panel's bottom edge, so its height is subtracted too: with a primary
    // bottom of 1080, origin y 24 and height 200, the top is 856.
    return {primary.x + origin.x, primary.bottom() - origin.y - h, w, h};
}

PetPoint originOfFrame(const PetRect& panel, const PetRect& primary) {
    // Undoes frameFromOrigin: a panel from 856 to 1056 on that screen gives 1080 - 1056 = 24.
    return {panel.x - primary.x, primary.bottom() - panel.bottom()};
}

PetRect defaultFrame(double w, double h, const PetRect& area) {
    return {area.right() - w - kCornerInset, area.bottom() - kCornerInset - h, w, h};
}

PetRect squareOf(const PetRect& panel, double size) {
    return {panel.x + (panel.width - size) / 2, panel.bottom() - size, size, size};
}

PetRect fitSquare(const PetRect& square, const std::vector<PetRect>& areas) {
    if (areas.empty()) return square;
    // Checked over the whole list before anything moves, so a square at rest on a secondary screen
    // is not pulled to the primary.
    for (const PetRect& a : areas)
        if (a.contains(square)) return square;
    const PetRect* best = &areas.front();
    double bestOverlap = 0;
    for (const PetRect& a : areas) {
        const double overlap = a.overlapArea(square);
        // Strictly greater, so the earlier area wins a tie, and with no overlap at all the first
        // area remains chosen.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &a;
        }
    }
    PetRect moved = square;
    // std::clamp needs its low bound no higher than its high one; the max ensures that when the
    // square is wider than the area, and then pins it to the left edge. Otherwise, in an area from
    // 0 to 1920, a 120 wide square at 1850 moves to 1800.
    moved.x = std::clamp(square.x, best->x, std::max(best->x, best->right() - square.width));
    moved.y = std::clamp(square.y, best->y, std::max(best->y, best->bottom() - square.height));
    return moved;
}

bool onAnyScreen(const PetRect& square, const std::vector<PetRect>& frames) {
    return std::any_of(frames.begin(), frames.end(), [&](const PetRect& f) { return f.overlapArea(square) > 0; });
}

} // namespace PetPlacement
} // namespace tocka
