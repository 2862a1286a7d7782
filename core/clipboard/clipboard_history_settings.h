#pragma once
// The clipboard history tool's stored settings (user defaults "tool.clipboard-history"; JSON
// members named after the fields). A hot key that is none is left out when writing; reading takes
// a missing member or null as none.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/prefs/hot_key_spec.h"

namespace tocka {

struct ClipboardHistorySettings {
    // Record the clipboard.
    bool enabled = false;
    // Opens the history panel.
    std::optional<HotKeySpec> showHotKey;
    // Pastes the clipboard as plain text.
    std::optional<HotKeySpec> plainPasteHotKey;

    bool operator==(const ClipboardHistorySettings&) const = default;

    nlohmann::json toJson() const;
    // Strict: "enabled" is a required boolean; a hot key, when present and not null, must be a
    // valid HotKeySpec. `error` says what failed.
    static std::optional<ClipboardHistorySettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
