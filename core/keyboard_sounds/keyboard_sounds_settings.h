#pragma once
// The keyboard sounds tool's stored settings: whether typing sounds, which keyboard, how loud,
// whether Space, Return and Delete sound different, and how much each press varies. Stored as
// one JSON object under "tool.keyboard-sounds" with the members named after the fields.
//
// The decoder is strict: all five members with their types (numbers for the two levels, whole
// or not). The tool's settings box lays the stored object over the encoded defaults before
// decoding, so a missing member takes its default, while one member of the wrong type makes the
// whole record fall back to the defaults. Values are kept as stored: a level outside 0...1
// (a hand edit) stays in the record and is limited where it is played.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/keyboard_sounds/keyboard_profile.h"

namespace tocka {

struct KeyboardSoundsSettings {
    bool enabled = false;
    // A profile id; one that no built-in profile has sounds like the first profile.
    std::string profile = std::string(KeyboardProfiles::defaultID);
    double volume = 0.5;       // 0...1 from the pane
    bool distinctKeys = true;  // Space, Return and Delete get their own takes
    double variation = 0.5;    // 0...1 from the pane; half of it is the player's variation

    bool operator==(const KeyboardSoundsSettings&) const = default;

    // {"enabled", "profile", "volume", "distinctKeys", "variation"}.
    nlohmann::json toJson() const;
    // Strict: none when a member is missing or of the wrong type, with `error` naming it.
    static std::optional<KeyboardSoundsSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
