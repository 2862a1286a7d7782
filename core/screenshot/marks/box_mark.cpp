/*
 * Keeps a box as one rectangle and a corner radius; moving and reshaping change only the
 * rectangle.
 */
#include "core/screenshot/marks/box_mark.h"

namespace tocka {

ShotRect BoxMark::bounds(const MarkContext& context) const { return rect.grown(0.5 * context.lineWidth); }

bool BoxMark::hitTest(ShotPoint p, double tolerance, const MarkContext& context) const {
    // The tolerance is added outside the line's outer edge: with line width 4 and tolerance 3, the
    // area reaches 2 + 3 = 5 pixels beyond the rectangle.
    return bounds(context).grown(tolerance).contains(p);
}

void BoxMark::move(double dx, double dy) {
    rect.x += dx;
    rect.y += dy;
}

void BoxMark::reshape(ShotPoint start, ShotPoint current) {
    const ShotRect spanned = ScreenshotGeometry::rect(start, current);
    rect = spanned;
}

// One short side is enough: 100 × 3 is dropped, 4 × 4 is kept.
bool BoxMark::isDegenerate() const { return rect.width < 4 || rect.height < 4; }

// The rectangle is stored under "_0", the same key fromJson reads; changing one alone would make
// stored boxes unreadable.
nlohmann::json BoxMark::toJson() const { return {{"_0", MarkJson::rect(rect)}, {"cornerRadius", cornerRadius}}; }

std::optional<BoxMark> BoxMark::fromJson(const nlohmann::json& json, std::string* error) {
    const auto rect = MarkJson::readRect(json, "_0", error);
    if (!rect) return std::nullopt;
    const auto radius = MarkJson::readNumber(json, "cornerRadius", error);
    if (!radius) return std::nullopt;
    return BoxMark{*rect, *radius};
}

} // namespace tocka
