/*
 * Handles a numbered disc whose size is not stored but worked out from the context's line width on
 * each call. Callers must pass the same line width to bounds() and hitTest() for the two to agree.
 */
#include "core/screenshot/marks/step_mark.h"

#include <algorithm>
#include <cmath>

namespace tocka {

// Width 2 gives 14, raised to 20; width 4 gives 28.
double StepMark::diameter(double lineWidth) { return std::max(7 * lineWidth, 20.0); }

ShotRect StepMark::bounds(const MarkContext& context) const {
    const double d = diameter(context.lineWidth);
    return {center.x - d / 2, center.y - d / 2, d, d};
}

bool StepMark::hitTest(ShotPoint p, double tolerance, const MarkContext& context) const {
    return std::hypot(p.x - center.x, p.y - center.y) <= diameter(context.lineWidth) / 2 + tolerance;
}

void StepMark::move(double dx, double dy) { center = {center.x + dx, center.y + dy}; }

void StepMark::reshape(ShotPoint, ShotPoint) {}

bool StepMark::isDegenerate() const { return false; }

nlohmann::json StepMark::toJson() const { return {{"center", MarkJson::point(center)}, {"number", number}}; }

// The number is taken as stored; order among steps is the document's matter, in renumberSteps().
std::optional<StepMark> StepMark::fromJson(const nlohmann::json& json, std::string* error) {
    const auto center = MarkJson::readPoint(json, "center", error);
    if (!center) return std::nullopt;
    const auto number = MarkJson::readWhole(json, "number", error);
    if (!number) return std::nullopt;
    return StepMark{*center, *number};
}

} // namespace tocka
