#pragma once
// The modes tool's stored record, under "tool.modes": which mode is on and what it replaced, the
// user's edited copies of built-in modes, the user's own modes in the order they were added, and
// the global hot key of each mode that has one.
//
// Stored as {"state": ..., "edited": [...], "custom": [...], "hotKeys": {mode id: hot key}}.
// The decoder is strict: all four members with their forms; the tool's settings box lays the
// stored object over the encoded defaults first, so a record stored without a member still
// loads. Members other than these four (written by a newer tocka, or by hand) are kept and
// written back as they were read. Hot-key entries whose id names no mode are kept too; they are
// simply never registered.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/modes/focus_mode.h"
#include "core/modes/mode_state.h"
#include "core/prefs/hot_key_spec.h"

namespace tocka {

struct ModesSettings {
    ModeState state;
    // Copies of built-ins as the user changed them, each with its built-in's id; a copy equal
    // to the built-in is not kept.
    std::vector<FocusMode> edited;
    // The user's own modes, in the order they were added.
    std::vector<FocusMode> custom;
    // Mode id → its global hot key.
    std::map<std::string, HotKeySpec> hotKeys;
    // Members of the stored object other than the four above; not part of equality.
    nlohmann::json otherMembers = nlohmann::json::object();

    // Equal when state, edited, custom and hotKeys are equal.
    bool operator==(const ModesSettings& other) const;

    nlohmann::json toJson() const;
    // Strict: none when a member is missing or not of its form, with `error` saying which.
    static std::optional<ModesSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
