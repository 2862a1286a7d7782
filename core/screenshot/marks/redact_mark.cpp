/*
 * Keeps a rectangle and a pixelate flag as the mark's state. A drag replaces the rectangle, a move
 * shifts its origin and leaves the size alone, and hit testing grows the box from bounds() by the
 * tolerance on every side.
 */
#include "core/screenshot/marks/redact_mark.h"

namespace tocka {

ShotRect RedactMark::bounds(const MarkContext&) const { return rect; }

bool RedactMark::hitTest(ShotPoint p, double tolerance, const MarkContext& context) const {
    return bounds(context).grown(tolerance).contains(p);
}

void RedactMark::move(double dx, double dy) {
    rect.x += dx;
    rect.y += dy;
}

void RedactMark::reshape(ShotPoint start, ShotPoint current) { rect = ScreenshotGeometry::rect(start, current); }

// One short side is enough: 100 by 3 is degenerate, 4 by 4 is not.
bool RedactMark::isDegenerate() const { return rect.width < 4 || rect.height < 4; }

nlohmann::json RedactMark::toJson() const { return {{"_0", MarkJson::rect(rect)}, {"pixelate", pixelate}}; }

std::optional<RedactMark> RedactMark::fromJson(const nlohmann::json& json, std::string* error) {
    const auto rect = MarkJson::readRect(json, "_0", error);
    if (!rect) return std::nullopt;
    const auto pixelate = MarkJson::readFlag(json, "pixelate", error);
    if (!pixelate) return std::nullopt;
    return RedactMark{*rect, *pixelate};
}

} // namespace tocka
