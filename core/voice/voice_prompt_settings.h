#pragma once
// Voice prompt's stored settings, under "tool.voice-to-prompt":
//   {"enabled": false, "hotKey": {...} or null, "vocabulary": "", "autoReturn": false}
// The hold-to-talk key defaults to Ctrl+Alt+Space (49, 6144). A cleared key is stored as null and
// stays cleared at the next launch; only a record without "hotKey" at all (stored before the
// member existed) takes the default. Strict: the three plain members must have their types.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/prefs/hot_key_spec.h"

namespace tocka {

struct VoicePromptSettings {
    bool enabled = false;
    std::optional<HotKeySpec> hotKey = defaultHotKey();
    std::string vocabulary;
    bool autoReturn = false;

    bool operator==(const VoicePromptSettings&) const = default;

    static HotKeySpec defaultHotKey() { return HotKeySpec{49, 6144, "Ctrl+Alt+Space"}; }

    nlohmann::json toJson() const;
    static std::optional<VoicePromptSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
