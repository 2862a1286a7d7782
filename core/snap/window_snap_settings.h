#pragma once
// Window snapping's stored settings, under "tool.window-snapping":
//   {"hotkeys": {"leftHalf": {...}}, "dragToEdge": false, "layouts": [{...}], "layoutHotkeys": {"<id>": {...}}}
// `hotkeys` is keyed by the snap action's raw value, `layoutHotkeys` by the layout's id. An entry
// whose key names no action or no layout is kept as stored and never registered. Decoding is
// strict: a member of the wrong type, a hot key or a layout that does not decode makes the whole
// record fall back to the defaults (the settings box keeps the stored one aside).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/prefs/hot_key_spec.h"
#include "core/snap/snap_action.h"

namespace tocka {

struct WindowSnapSettings {
    std::map<std::string, HotKeySpec> hotkeys;
    bool dragToEdge = false;
    std::vector<CustomLayout> layouts;
    std::map<std::string, HotKeySpec> layoutHotkeys;

    bool operator==(const WindowSnapSettings&) const = default;

    nlohmann::json toJson() const;
    static std::optional<WindowSnapSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);

    // The three standard keys the pane offers: Ctrl+Alt+Left, Ctrl+Alt+Right and Ctrl+Alt+Return
    // for the left half, the right half and maximise.
    static std::vector<std::pair<SnapAction, HotKeySpec>> standardHotkeys();
};

} // namespace tocka
