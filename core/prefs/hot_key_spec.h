#pragma once
// One global key combination as stored: a Mac virtual key code, Carbon modifier bits
// (command 256, shift 512, option 2048, control 4096) and the text shown for it. The display
// text is kept as stored, never recomputed from the other two.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tocka {

struct HotKeySpec {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    std::string display;

    bool operator==(const HotKeySpec&) const = default;

    // {"keyCode": ..., "modifiers": ..., "display": ...}
    nlohmann::json toJson() const;
    // Strict: all three members; the two codes unsigned 32-bit integers, the display a string.
    // On failure `error` (when given) says which member was wrong.
    static std::optional<HotKeySpec> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
