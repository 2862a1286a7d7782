#pragma once
// A numbered disc centred on a point, its diameter set by the line width. Always kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/screenshot/marks/mark_json.h"

namespace tocka {

struct StepMark {
    static constexpr std::string_view kCaseName = "step";
    ShotPoint center;
    std::int64_t number = 0;

    // max(7 × lineWidth, 20).
    static double diameter(double lineWidth);

    bool operator==(const StepMark&) const = default;

    ShotRect bounds(const MarkContext& context) const;
    // Whether p touches the mark; a distance exactly at the limit is a hit.
    bool hitTest(ShotPoint p, double tolerance, const MarkContext& context) const;
    void move(double dx, double dy);
    // Sets the geometry from a drag's press point and the pointer's present point.
    void reshape(ShotPoint start, ShotPoint current);
    // Too small or empty to keep once a gesture ends.
    bool isDegenerate() const;

    nlohmann::json toJson() const;
    static std::optional<StepMark> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
