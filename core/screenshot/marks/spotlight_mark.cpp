/*
 * Keeps a single rectangle as the mark's whole state, which dragging replaces, moving shifts and
 * the JSON holds under "_0".
 */
#include "core/screenshot/marks/spotlight_mark.h"

namespace tocka {

ShotRect SpotlightMark::bounds(const MarkContext&) const { return rect; }

bool SpotlightMark::hitTest(ShotPoint p, double tolerance, const MarkContext& context) const {
    return bounds(context).grown(tolerance).contains(p);
}

void SpotlightMark::move(double dx, double dy) {
    rect.x += dx;
    rect.y += dy;
}

// The drag may run in any direction: from (50, 40) to (10, 20) gives origin (10, 20) and size 40
// by 20.
void SpotlightMark::reshape(ShotPoint start, ShotPoint current) { rect = ScreenshotGeometry::rect(start, current); }

bool SpotlightMark::isDegenerate() const { return rect.width < 4 || rect.height < 4; }

nlohmann::json SpotlightMark::toJson() const { return {{"_0", MarkJson::rect(rect)}}; }

std::optional<SpotlightMark> SpotlightMark::fromJson(const nlohmann::json& json, std::string* error) {
    const auto rect = MarkJson::readRect(json, "_0", error);
    if (!rect) return std::nullopt;
    return SpotlightMark{*rect};
}

} // namespace tocka
