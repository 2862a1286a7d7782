#pragma once
// The weekly card's stored settings: its colour theme and whether it carries the "Made with
// tocka" mark. Stored by the tool's settings holder as {"theme":"cream","showMark":true}.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/foundation/enum_strings.h"

namespace tocka {

enum class WeeklyCardTheme { cream, midnight, cobalt, mint };

template <>
inline constexpr EnumStrings<WeeklyCardTheme, 4> kEnumStrings<WeeklyCardTheme>{{{
    {WeeklyCardTheme::cream, "cream"},
    {WeeklyCardTheme::midnight, "midnight"},
    {WeeklyCardTheme::cobalt, "cobalt"},
    {WeeklyCardTheme::mint, "mint"},
}}};
TOCKA_JSON_ENUM(WeeklyCardTheme)

// In the order the theme picker lists them.
inline constexpr std::array<WeeklyCardTheme, 4> kWeeklyCardThemeAllCases{
    WeeklyCardTheme::cream, WeeklyCardTheme::midnight, WeeklyCardTheme::cobalt, WeeklyCardTheme::mint};

// The picker text: the raw value with its first letter capitalised ("Cream").
std::string title(WeeklyCardTheme theme);

struct WeeklyCardSettings {
    WeeklyCardTheme theme = WeeklyCardTheme::cream;
    bool showMark = true;

    bool operator==(const WeeklyCardSettings&) const = default;

    // Both members.
    nlohmann::json toJson() const;
    // Strict: both members, a known theme text and a boolean. On failure `error` (when given)
    // says which member was wrong. (The holder lays stored values over the encoded defaults
    // first, so a missing member takes its default.)
    static std::optional<WeeklyCardSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
