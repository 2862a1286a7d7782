#pragma once
// An outlined rectangle with rounded corners. It covers its rectangle grown by half the line
// width; the whole area is its hit area; narrower or lower than 4 pixels it is not kept.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/screenshot/marks/mark_json.h"

namespace tocka {

struct BoxMark {
    static constexpr std::string_view kCaseName = "box";
    ShotRect rect;
    double cornerRadius = 0;

    bool operator==(const BoxMark&) const = default;

    ShotRect bounds(const MarkContext& context) const;
    // Whether p touches the mark; a distance exactly at the limit is a hit.
    bool hitTest(ShotPoint p, double tolerance, const MarkContext& context) const;
    void move(double dx, double dy);
    // Sets the geometry from a drag's press point and the pointer's present point.
    void reshape(ShotPoint start, ShotPoint current);
    // Too small or empty to keep once a gesture ends.
    bool isDegenerate() const;

    nlohmann::json toJson() const;
    static std::optional<BoxMark> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
