#pragma once
// An area left clear while the rest of the picture is dimmed. It covers its rectangle;
// narrower or lower than 4 pixels it is not kept.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/screenshot/marks/mark_json.h"

namespace tocka {

struct SpotlightMark {
    static constexpr std::string_view kCaseName = "spotlight";
    ShotRect rect;

    bool operator==(const SpotlightMark&) const = default;

    ShotRect bounds(const MarkContext& context) const;
    // Whether p touches the mark; a distance exactly at the limit is a hit.
    bool hitTest(ShotPoint p, double tolerance, const MarkContext& context) const;
    void move(double dx, double dy);
    // Sets the geometry from a drag's press point and the pointer's present point.
    void reshape(ShotPoint start, ShotPoint current);
    // Too small or empty to keep once a gesture ends.
    bool isDegenerate() const;

    nlohmann::json toJson() const;
    static std::optional<SpotlightMark> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
