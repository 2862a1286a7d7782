#pragma once
// An arrow from its tail to its tip. It covers the span of its two points grown by 2.5 line
// widths; it is hit within 1.5 line widths (plus the tolerance) of its shaft; shorter than 6 pixels it
// is not kept.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/screenshot/marks/mark_json.h"

namespace tocka {

struct ArrowMark {
    static constexpr std::string_view kCaseName = "arrow";
    ShotPoint from;
    ShotPoint to;

    bool operator==(const ArrowMark&) const = default;

    ShotRect bounds(const MarkContext& context) const;
    // Whether p touches the mark; a distance exactly at the limit is a hit.
    bool hitTest(ShotPoint p, double tolerance, const MarkContext& context) const;
    void move(double dx, double dy);
    // Sets the geometry from a drag's press point and the pointer's present point.
    void reshape(ShotPoint start, ShotPoint current);
    // Too small or empty to keep once a gesture ends.
    bool isDegenerate() const;

    nlohmann::json toJson() const;
    static std::optional<ArrowMark> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
