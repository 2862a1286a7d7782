#pragma once
// A ripple in one of the click ripple's styles, centred on a point with its outer diameter in
// pixels. Always kept.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/screenshot/marks/mark_json.h"
#include "core/click/ripple_look.h"

namespace tocka {

struct RippleMark {
    static constexpr std::string_view kCaseName = "ripple";
    ShotPoint center;
    RippleStyle style = RippleStyle::ring;
    double diameter = 0;

    bool operator==(const RippleMark&) const = default;

    ShotRect bounds(const MarkContext& context) const;
    // Whether p touches the mark; a distance exactly at the limit is a hit.
    bool hitTest(ShotPoint p, double tolerance, const MarkContext& context) const;
    void move(double dx, double dy);
    // Sets the geometry from a drag's press point and the pointer's present point.
    void reshape(ShotPoint start, ShotPoint current);
    // Too small or empty to keep once a gesture ends.
    bool isDegenerate() const;

    nlohmann::json toJson() const;
    static std::optional<RippleMark> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
