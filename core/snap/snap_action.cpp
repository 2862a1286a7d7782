/*
 * Holds the table behind the snap actions and the JSON forms of rectangles and custom layouts. The
 * lookups by action index one static table, while the lookup by raw value searches it. Decoding
 * checks the type of each member and stops at the first failure, but leaves ranges alone: a
 * rectangle outside the display decodes as it stands, and clamped() is the separate step that
 * brings it inside.
 */
#include "core/snap/snap_action.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/decode_failure.h"

namespace tocka {

namespace {

struct SnapActionRow {
    SnapAction action;
    std::string_view raw;
    std::string_view title;
    std::optional<FractionRect> fraction;
};

constexpr double kOneThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;

// The rows must stay in the order of the SnapAction enumerators, because snapActionRow uses the
// enumerator's value as the index. A row out of place would give an action another one's name and
// rectangle. The table is built on the first call and then shared, so views and references into it
// stay valid.
const std::array<SnapActionRow, 15>& snapActionRows() {
    static const std::array<SnapActionRow, 15> rows{{
        {SnapAction::leftHalf, "leftHalf", "Left half", FractionRect{0, 0, 0.5, 1}},
        {SnapAction::rightHalf, "rightHalf", "Right half", FractionRect{0.5, 0, 0.5, 1}},
        {SnapAction::maximize, "maximize", "Maximise", FractionRect{0, 0, 1, 1}},
        {SnapAction::topHalf, "topHalf", "Top half", FractionRect{0, 0, 1, 0.5}},
        {SnapAction::bottomHalf, "bottomHalf", "Bottom half", FractionRect{0, 0.5, 1, 0.5}},
        {SnapAction::leftThird, "leftThird", "Left third", FractionRect{0, 0, kOneThird, 1}},
        {SnapAction::centerThird, "centerThird", "Centre third", FractionRect{kOneThird, 0, kOneThird, 1}},
        {SnapAction::rightThird, "rightThird", "Right third", FractionRect{kTwoThirds, 0, kOneThird, 1}},
        {SnapAction::leftTwoThirds, "leftTwoThirds", "Left two-thirds", FractionRect{0, 0, kTwoThirds, 1}},
        {SnapAction::rightTwoThirds, "rightTwoThirds", "Right two-thirds", FractionRect{kOneThird, 0, kTwoThirds, 1}},
        {SnapAction::topLeftQuarter, "topLeftQuarter", "Top-left quarter", FractionRect{0, 0, 0.5, 0.5}},
        {SnapAction::topRightQuarter, "topRightQuarter", "Top-right quarter", FractionRect{0.5, 0, 0.5, 0.5}},
        {SnapAction::bottomLeftQuarter, "bottomLeftQuarter", "Bottom-left quarter", FractionRect{0, 0.5, 0.5, 0.5}},
        {SnapAction::bottomRightQuarter, "bottomRightQuarter", "Bottom-right quarter",
         FractionRect{0.5, 0.5, 0.5, 0.5}},
        {SnapAction::center, "center", "Centre", std::nullopt},
    }};
    return rows;
}

const SnapActionRow& snapActionRow(SnapAction action) { return snapActionRows()[std::size_t(action)]; }

} // namespace

// The sizes are settled first because the limits of x and y depend on them. A rectangle with x
// 0.99 and width 0.02 gets width 0.05, then x 0.95, so it ends exactly at the right edge.
FractionRect FractionRect::clamped() const {
    FractionRect out;
    out.width = std::min(std::max(width, 0.05), 1.0);
    out.height = std::min(std::max(height, 0.05), 1.0);
    out.x = std::min(std::max(x, 0.0), 1.0 - out.width);
    out.y = std::min(std::max(y, 0.0), 1.0 - out.height);
    return out;
}

nlohmann::json FractionRect::toJson() const {
    return nlohmann::json{{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

std::optional<FractionRect> FractionRect::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the rectangle is not a JSON object");
    FractionRect out;
    // Ties each key to the field of `out` it fills. Members are checked in this order, so with
    // several bad ones the error names the first.
    for (auto [key, field] : {std::pair<const char*, double*>{"x", &out.x}, {"y", &out.y},
                              {"width", &out.width}, {"height", &out.height}}) {
        const nlohmann::json* member = findMember(json, key);
        if (!member) return memberFailed(error, key, "is missing");
        // Whole numbers pass too, so a stored 1 is read as 1.0.
        if (!member->is_number()) return memberFailed(error, key, "is not a number");
        *field = member->get<double>();
    }
    return out;
}

namespace SnapActions {

std::string_view rawValue(SnapAction action) { return snapActionRow(action).raw; }

std::optional<SnapAction> fromRawValue(std::string_view raw) {
    for (const SnapActionRow& row : snapActionRows())
        if (row.raw == raw) return row.action;
    return std::nullopt;
}

std::string_view title(SnapAction action) { return snapActionRow(action).title; }

// Empty for `center`, so a caller must rule that action out before dereferencing the result.
std::optional<FractionRect> fraction(SnapAction action) { return snapActionRow(action).fraction; }

} // namespace SnapActions

namespace LayoutPercent {

// The display loses precision: one third shows as 33, and storing 33 again gives 0.33, not one
// third.
long long shown(double fraction) { return std::llround(fraction * 100); }

double stored(double percent) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // becomes 0. Above the range, 250 is limited to 100 and stored as 1.
    if (!(percent > 0)) return 0;
    return std::min(percent, 100.0) / 100;
}

} // namespace LayoutPercent

nlohmann::json CustomLayout::toJson() const {
    return nlohmann::json{{"id", id}, {"name", name}, {"rect", rect.toJson()}};
}

std::optional<CustomLayout> CustomLayout::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the layout is not a JSON object");
    CustomLayout out;
    for (auto [key, field] : {std::pair<const char*, std::string*>{"id", &out.id}, {"name", &out.name}}) {
        const nlohmann::json* member = findMember(json, key);
        if (!member) return memberFailed(error, key, "is missing");
        if (!member->is_string()) return memberFailed(error, key, "is not a string");
        *field = member->get<std::string>();
    }
    const nlohmann::json* rect = findMember(json, "rect");
    if (!rect) return memberFailed(error, "rect", "is missing");
    // The rectangle's own error is collected here first, so the message can name both "rect" and
    // the member inside it that failed.
    std::string why;
    std::optional<FractionRect> parsed = FractionRect::fromJson(*rect, &why);
    if (!parsed) return memberFailed(error, "rect", "is not a rectangle: " + why);
    out.rect = *parsed;
    return out;
}

} // namespace tocka
