#pragma once
// Menu bar tidy's logic: the two divider lengths, the order test of two items by their
// horizontal positions, and the stored settings under "tool.menu-bar-tidy":
//   {"enabled": false, "autoCollapse": false, "autoCollapseSeconds": 10, "alwaysHiddenSection": false}
// All four members are required with their types (the settings box lays the stored object over
// the defaults first). The delay is kept as stored; autoCollapseDelay() holds it to 2 s ... 24 h
// where a timer uses it.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tocka {

namespace MenuBarTidyLayout {

inline constexpr double collapsedLength = 10000;
inline constexpr double shownLength = 12;

// True when either position is unknown, else whether `right` lies strictly right of `left`.
bool isOrdered(std::optional<double> left, std::optional<double> right);

// The auto-collapse timer's delay for a stored value, in seconds: at least 2, at most a day;
// a value that is not a number counts as 2.
inline constexpr double kShortestAutoCollapse = 2;
inline constexpr double kLongestAutoCollapse = 24 * 60 * 60;
double autoCollapseDelay(double seconds);

} // namespace MenuBarTidyLayout

struct MenuBarTidySettings {
    bool enabled = false;
    bool autoCollapse = false;
    double autoCollapseSeconds = 10;
    bool alwaysHiddenSection = false;

    bool operator==(const MenuBarTidySettings&) const = default;

    nlohmann::json toJson() const;
    static std::optional<MenuBarTidySettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
