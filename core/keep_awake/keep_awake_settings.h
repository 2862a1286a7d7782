#pragma once
// Keep awake's stored settings, under "tool.keep-awake":
//   {"keepDisplayOn": true, "hotkeyDuration": "untilOff", "hotkey": {...}, "whileAppsRun": [...],
//    "whileOnPower": false}
// "hotkey" is left out while there is no hot key (a missing or null one decodes as none). The
// other four are required; a "hotkeyDuration" that is none of the four raw values (in any other
// letter case, too), or an id that is not a string, makes the whole record fall back to the
// defaults (the settings box keeps the stored one aside). Other keys are ignored.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/keep_awake/keep_awake_session.h"
#include "core/prefs/hot_key_spec.h"

namespace tocka {

struct KeepAwakeSettings {
    bool keepDisplayOn = true;
    KeepAwakeDuration hotkeyDuration = KeepAwakeDuration::untilOff;
    std::optional<HotKeySpec> hotkey;
    std::vector<std::string> whileAppsRun; // desktop ids, in the order added
    bool whileOnPower = false;

    bool operator==(const KeepAwakeSettings&) const = default;

    nlohmann::json toJson() const;
    static std::optional<KeepAwakeSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
