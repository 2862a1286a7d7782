/*
 * Places, hits and stores a circular mark held as a centre and a diameter. Both bounds() and
 * hitTest() take half the diameter as the radius, so the circle just touches the sides of its
 * bounding square.
 */
#include "core/screenshot/marks/ripple_mark.h"

#include <cmath>

#include "core/foundation/decode_failure.h"

namespace tocka {

ShotRect RippleMark::bounds(const MarkContext&) const {
    return {center.x - diameter / 2, center.y - diameter / 2, diameter, diameter};
}

bool RippleMark::hitTest(ShotPoint p, double tolerance, const MarkContext&) const {
    // Measured from the centre, so the square's corners miss: with diameter 40 and tolerance 2 the
    // reach is 22, while a corner lies about 28.3 away.
    return std::hypot(p.x - center.x, p.y - center.y) <= diameter / 2 + tolerance;
}

void RippleMark::move(double dx, double dy) { center = {center.x + dx, center.y + dy}; }

void RippleMark::reshape(ShotPoint, ShotPoint) {}

bool RippleMark::isDegenerate() const { return false; }

nlohmann::json RippleMark::toJson() const {
    return {{"center", MarkJson::point(center)}, {"style", std::string(toRaw(style))}, {"diameter", diameter}};
}

std::optional<RippleMark> RippleMark::fromJson(const nlohmann::json& json, std::string* error) {
    const auto center = MarkJson::readPoint(json, "center", error);
    if (!center) return std::nullopt;
    const auto styleText = MarkJson::readText(json, "style", error);
    if (!styleText) return std::nullopt;
    // A text that names no style fails the whole mark; it does not fall back to the default ring.
    const std::optional<RippleStyle> style = fromRaw<RippleStyle>(*styleText);
    if (!style) return memberFailed(error, "style", "is not a ripple style");
    const auto diameter = MarkJson::readNumber(json, "diameter", error);
    if (!diameter) return std::nullopt;
    return RippleMark{*center, *style, *diameter};
}

} // namespace tocka
