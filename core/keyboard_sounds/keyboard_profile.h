#pragma once
// The built-in keyboards of the keyboard sounds tool. Each profile is one key voice plus the
// Space, Return and Delete voices derived from it, so every keyboard keeps one character:
// Space lower, longer and a little louder, Return lower and longer, Delete higher, shorter and
// softer.

#include <string>
#include <string_view>
#include <vector>

#include "core/keyboard_sounds/key_sound_kind.h"
#include "core/keyboard_sounds/key_voice.h"

namespace tocka {

struct KeyboardProfile {
    std::string id;    // stable: names the profile's cache folder and is stored in the settings
    std::string name;  // shown in the settings pane
    std::string blurb; // one line under the name
    KeyVoice key;
    KeyVoice space;
    KeyVoice enter;
    KeyVoice delete_;  // the Delete voice (`delete` is taken by the language)

    bool operator==(const KeyboardProfile&) const = default;

    // A profile whose ordinary keys sound like `key`; the other three voices are `key` scaled by
    // (pitch, time, level, bottom): Space (0.72, 1.5, 1.05, 1.3), Return (0.84, 1.25, 1.1, 1.2),
    // Delete (1.1, 0.85, 0.95, 1).
    static KeyboardProfile fromKeyVoice(std::string id, std::string name, std::string blurb, KeyVoice key);

    // The voice that sounds for a kind of key.
    const KeyVoice& voice(KeySoundKind kind) const;
};

namespace KeyboardProfiles {

inline constexpr std::string_view defaultID = "soft-tactile";

// The six built-in profiles in the order the settings pane shows them: "soft-tactile",
// "clicky-blue", "thock", "typewriter", "laptop", "bubble". Built on first use (thread-safe) and
// kept for the life of the process.
const std::vector<KeyboardProfile>& all();

// The first profile whose id equals `id` exactly (case-sensitive); the first profile
// (soft-tactile) for any other text, so a stale or damaged stored id still sounds.
const KeyboardProfile& profile(std::string_view id);

} // namespace KeyboardProfiles

} // namespace tocka
