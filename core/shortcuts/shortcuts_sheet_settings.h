#pragma once
// The shortcuts sheet's stored settings, under "tool.shortcuts-sheet":
//   {"hotKey": {...} or null, "pins": {"<app id>": ["File > Save", ...], ...}}
// `pins` holds, per app (its id), the paths of the shortcuts the user pinned, in pin order; an
// app whose last pin goes is removed, so no list is ever empty. "hotKey" may be missing or null
// (none; a cleared key stays cleared). Strict: "pins" must be an object of lists of texts.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/prefs/hot_key_spec.h"

namespace tocka {

struct ShortcutsSheetSettings {
    std::optional<HotKeySpec> hotKey;
    std::map<std::string, std::vector<std::string>> pins;

    bool operator==(const ShortcutsSheetSettings&) const = default;

    // The hot key the pane offers while none is stored: Ctrl+Alt+/ (the slash key, 44).
    static HotKeySpec suggestedHotKey() { return HotKeySpec{44, 6144, "Ctrl+Alt+/"}; }

    // Adds `path` at the end of the app's pins, or removes it when pinned (the app leaves the map
    // with its last pin). Nothing for an empty app id.
    void togglePin(const std::string& appId, const std::string& path);
    bool isPinned(const std::string& appId, const std::string& path) const;

    nlohmann::json toJson() const;
    static std::optional<ShortcutsSheetSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
