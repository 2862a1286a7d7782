#pragma once
// The groups the tools are shown in, with their raw values and the titles the user sees.
// Raw values go through toRaw / fromRaw<ToolCategory> (exact, case-sensitive match).

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "core/foundation/enum_strings.h"

namespace tocka {

enum class ToolCategory { capture, keyboard, system, focus, utilities, ai };

template <>
inline constexpr EnumStrings<ToolCategory, 6> kEnumStrings<ToolCategory>{{{
    {ToolCategory::capture, "capture"},
    {ToolCategory::keyboard, "keyboard"},
    {ToolCategory::system, "system"},
    {ToolCategory::focus, "focus"},
    {ToolCategory::utilities, "utilities"},
    {ToolCategory::ai, "ai"},
}}};
TOCKA_JSON_ENUM(ToolCategory)

// All cases in declaration order, `capture` first.
inline constexpr std::array<ToolCategory, 6> kAllToolCategories{
    ToolCategory::capture, ToolCategory::keyboard,  ToolCategory::system,
    ToolCategory::focus,   ToolCategory::utilities, ToolCategory::ai};

// The group title: "Capture", "Keyboard & Text", "System & Windows", "Focus", "Utilities", "AI".
std::string_view title(ToolCategory category);

} // namespace tocka

// A category hashes as its raw value.
template <>
struct std::hash<tocka::ToolCategory> {
    std::size_t operator()(tocka::ToolCategory category) const noexcept {
        return std::hash<std::string_view>{}(tocka::toRaw(category));
    }
};
