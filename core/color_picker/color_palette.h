#pragma once
// The user's saved palettes: named colours in the order they were added. Names are plain text
// kept exactly as typed (empty, "&", markup and all); whoever shows them shows them as plain
// text. Palettes are found by id; names may repeat.
//
// JSON: PaletteColor {"name": ..., "color": {...}}; ColorPalette {"id": "E621E1F8-...",
// "name": ..., "colors": [...]}. All members are required; other members are ignored.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/color_picker/picked_color.h"

namespace tocka {

struct PaletteColor {
    std::string name; // empty for a colour never named
    PickedColor color;

    bool operator==(const PaletteColor&) const = default;

    nlohmann::json toJson() const;
    static std::optional<PaletteColor> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

struct ColorPalette {
    // A UUID in its 36-character text form with upper-case hex digits; decoding accepts either
    // case and keeps upper case.
    std::string id;
    std::string name;
    std::vector<PaletteColor> colors;

    bool operator==(const ColorPalette&) const = default;

    nlohmann::json toJson() const;
    static std::optional<ColorPalette> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
