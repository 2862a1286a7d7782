#pragma once
// The cursor spotlight's stored settings, under "tool.cursor-spotlight":
//   {"hotKey": {...} (left out when none), "mode": "spotlight" | "magnifier", "radius": 140,
//    "dim": 0.55, "zoom": 2, "autoWhileRecording": false}
// Strict: mode, radius, dim, zoom and autoWhileRecording must be there with their types and the
// mode must be one of the two raw values (the settings box lays the stored object over the
// defaults first, so only a member of the wrong type loses the record). Numbers are kept as
// stored; the overlay, the lens and the pane clamp them where they use them.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/prefs/hot_key_spec.h"
#include "core/spotlight/spotlight_geometry.h"

namespace tocka {

struct CursorSpotlightSettings {
    std::optional<HotKeySpec> hotKey;
    SpotlightMode mode = SpotlightMode::spotlight;
    double radius = SpotlightGeometry::defaultRadius;
    double dim = SpotlightGeometry::defaultDim;
    double zoom = 2.0;
    bool autoWhileRecording = false;

    bool operator==(const CursorSpotlightSettings&) const = default;

    nlohmann::json toJson() const;
    static std::optional<CursorSpotlightSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
