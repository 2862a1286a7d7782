#pragma once
// Text typed in place: its box's top-left corner, the string (lines split at line feeds) and
// the font size in pixels. Its box is the measured text; a text of only white space is not kept.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/screenshot/marks/mark_json.h"

namespace tocka {

struct TextMark {
    static constexpr std::string_view kCaseName = "text";
    ShotPoint origin;
    std::string string;
    double fontSize = 0;

    bool operator==(const TextMark&) const = default;

    ShotRect bounds(const MarkContext& context) const;
    // Whether p touches the mark; a distance exactly at the limit is a hit.
    bool hitTest(ShotPoint p, double tolerance, const MarkContext& context) const;
    void move(double dx, double dy);
    // Sets the geometry from a drag's press point and the pointer's present point.
    void reshape(ShotPoint start, ShotPoint current);
    // Too small or empty to keep once a gesture ends.
    bool isDegenerate() const;

    nlohmann::json toJson() const;
    static std::optional<TextMark> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
