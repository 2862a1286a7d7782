#pragma once
// What window snapping can do with a window: the fifteen snap actions, each (but `center`) a
// rectangle in fractions of a display's visible frame, and the user's own layouts.
//
// Fractions are measured from the top-left corner of the visible frame: x to the right, y
// downwards, 0 at the left or top edge and 1 at the right or bottom edge. One third and two
// thirds are the doubles nearest to 1/3 and 2/3.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tocka {

struct FractionRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const FractionRect&) const = default;

    // Made valid: width and height limited to 0.05 ... 1 (no snapped window is narrower or lower
    // than 5 % of the visible frame), then x and y at least 0 and at most 1 - size, so the
    // rectangle lies inside the display. The lower bound is applied first.
    FractionRect clamped() const;

    // {"x": ..., "y": ..., "width": ..., "height": ...}; decoding needs all four as numbers, no
    // defaults and no clamping.
    nlohmann::json toJson() const;
    static std::optional<FractionRect> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

enum class SnapAction {
    leftHalf,
    rightHalf,
    maximize,
    topHalf,
    bottomHalf,
    leftThird,
    centerThird,
    rightThird,
    leftTwoThirds,
    rightTwoThirds,
    topLeftQuarter,
    topRightQuarter,
    bottomLeftQuarter,
    bottomRightQuarter,
    center,
};

namespace SnapActions {
// Every action in declaration order: the order of the pane's lists, the menu and the hot keys.
inline constexpr std::array<SnapAction, 15> allCases{
    SnapAction::leftHalf,         SnapAction::rightHalf,         SnapAction::maximize,
    SnapAction::topHalf,          SnapAction::bottomHalf,        SnapAction::leftThird,
    SnapAction::centerThird,      SnapAction::rightThird,        SnapAction::leftTwoThirds,
    SnapAction::rightTwoThirds,   SnapAction::topLeftQuarter,    SnapAction::topRightQuarter,
    SnapAction::bottomLeftQuarter, SnapAction::bottomRightQuarter, SnapAction::center,
};

// "leftHalf", "rightHalf", ...
std::string_view rawValue(SnapAction action);
// The action whose raw value is exactly `raw` (case-sensitive); none otherwise.
std::optional<SnapAction> fromRawValue(std::string_view raw);
// "Left half", "Maximise", "Centre third", ...
std::string_view title(SnapAction action);
// The action's rectangle; none for `center`, which keeps the window's size.
std::optional<FractionRect> fraction(SnapAction action);
} // namespace SnapActions

// One layout the user defined: a name and a rectangle, identified by `id` (a UUID text, unique
// within the list).
struct CustomLayout {
    std::string id;
    std::string name;
    FractionRect rect;

    bool operator==(const CustomLayout&) const = default;

    // {"id": ..., "name": ..., "rect": {...}}, all three required when decoding.
    nlohmann::json toJson() const;
    static std::optional<CustomLayout> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

// How the settings pane shows and takes a layout's fractions: as whole percent.
namespace LayoutPercent {
// The fraction times 100, rounded halves away from zero (0.125 shows 13).
long long shown(double fraction);
// An entered percentage as a fraction: 0 for 0 or less, else at most 100, divided by 100.
double stored(double percent);
} // namespace LayoutPercent

} // namespace tocka
