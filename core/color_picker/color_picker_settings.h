#pragma once
// The colour picker's stored settings: its pick hot key, the form colours are copied in, the
// recent picks (newest first, at most ColorHistory::limit) and the user's palettes. Stored as one
// JSON object under "tool.color-picker":
//   {"hotKey": {...} or null, "format": "hex", "history": [{...}], "palettes": [{...}]}
// "hotKey" may be missing or null (no hot key). The decoder is strict: "format", "history" and
// "palettes" must be there with their types and every entry must decode; the settings box lays
// the stored object over the encoded defaults first, so only a member of the wrong kind (an
// unknown format, a malformed colour) makes the whole record fall back to the defaults.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/color_picker/color_format.h"
#include "core/color_picker/color_palette.h"
#include "core/color_picker/picked_color.h"
#include "core/prefs/hot_key_spec.h"

namespace tocka {

struct ColorPickerSettings {
    std::optional<HotKeySpec> hotKey;
    ColorFormat format = ColorFormat::hex;
    std::vector<PickedColor> history;
    std::vector<ColorPalette> palettes;

    bool operator==(const ColorPickerSettings& other) const {
        return hotKey == other.hotKey && format.format == other.format.format && history == other.history &&
               palettes == other.palettes;
    }

    nlohmann::json toJson() const;
    static std::optional<ColorPickerSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
