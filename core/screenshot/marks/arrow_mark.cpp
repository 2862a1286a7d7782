/*
 * Derives an arrow's area, hit test and length from its two end points alone, and stores those
 * points as its JSON payload.
 */
#include "core/screenshot/marks/arrow_mark.h"

#include <cmath>

namespace tocka {

ShotRect ArrowMark::bounds(const MarkContext& context) const {
    return ScreenshotGeometry::rect(from, to).grown(2.5 * context.lineWidth);
}

bool ArrowMark::hitTest(ShotPoint p, double tolerance, const MarkContext& context) const {
    // Measured to the segment, not the endless line through it. With line width 4 and tolerance 3,
    // the reach is 6 + 3 = 9 pixels.
    return ScreenshotGeometry::distanceToSegment(p, from, to) <= 1.5 * context.lineWidth + tolerance;
}

void ArrowMark::move(double dx, double dy) {
    from = {from.x + dx, from.y + dy};
    to = {to.x + dx, to.y + dy};
}

void ArrowMark::reshape(ShotPoint start, ShotPoint current) {
    from = start;
    to = current;
}

// Exactly 6 is kept, while offsets of 3 and 4 give length 5 and are dropped. The length is the
// straight distance, so direction plays no part.
bool ArrowMark::isDegenerate() const { return std::hypot(to.x - from.x, to.y - from.y) < 6; }

nlohmann::json ArrowMark::toJson() const {
    return {{"from", MarkJson::point(from)}, {"to", MarkJson::point(to)}};
}

std::optional<ArrowMark> ArrowMark::fromJson(const nlohmann::json& json, std::string* error) {
    const auto from = MarkJson::readPoint(json, "from", error);
    if (!from) return std::nullopt;
    const auto to = MarkJson::readPoint(json, "to", error);
    if (!to) return std::nullopt;
    return ArrowMark{*from, *to};
}

} // namespace tocka
