/*
 * Answers questions about a field from one constant table, indexed by the field's case number.
 * Lookup by text runs the other way, comparing the raw value of each case in turn, and fromJson()
 * builds on that lookup. A new case needs its row at the same position, an entry in allCases() and
 * larger array sizes, or the lookups go wrong.
 */
#include "core/modes/mode_field.h"

#include <cmath>

namespace tocka {
namespace {

struct FieldInfo {
    std::string_view rawValue;
    std::string_view label;
    ModeField::Kind kind;
};

// One row per case, in case order.
constexpr std::array<FieldInfo, 9> kFields{{
    {"enabled", "tocka", ModeField::Kind::toggle},
    {"pressVolume", "Press volume", ModeField::Kind::level},
    {"releaseVolume", "Release volume", ModeField::Kind::level},
    {"scrollVolume", "Scroll volume", ModeField::Kind::level},
    {"rippleEnabled", "Ripple", ModeField::Kind::toggle},
    {"ripplePreset", "Ripple preset", ModeField::Kind::preset},
    {"hapticsEnabled", "Haptics", ModeField::Kind::toggle},
    {"petEnabled", "Companion", ModeField::Kind::toggle},
    {"quietOnCalls", "Quiet on calls", ModeField::Kind::toggle},
}};

// The value a field starts with when the user adds it to a mode, by kind.
constexpr bool kDefaultFlag = true;
constexpr double kDefaultLevel = 0.5;
constexpr std::string_view kDefaultPreset = "default";

} // namespace

// The case number is the row number: petEnabled is 7 and reads row 7, "petEnabled". Rows in
// another order would give a field another field's key, label and kind.
std::string_view ModeField::rawValue() const { return kFields[field].rawValue; }

std::optional<ModeField> ModeField::fromRawValue(std::string_view raw) {
    for (ModeField candidate : allCases())
        if (candidate.rawValue() == raw) return candidate;
    return std::nullopt;
}

std::string_view ModeField::label() const { return kFields[field].label; }

ModeField::Kind ModeField::kind() const { return kFields[field].kind; }

ModeValue ModeField::defaultValue() const {
    switch (kind()) {
    case Kind::toggle: return ModeValue::boolean(kDefaultFlag);
    case Kind::level: return ModeValue::number(kDefaultLevel);
    case Kind::preset: return ModeValue::text(std::string(kDefaultPreset));
    }
    // Not reached for the three kinds; it gives the function a result on the path after the
    // switch.
    return ModeValue::boolean(kDefaultFlag);
}

double ModeField::clampedLevel(double value) {
    // Written as a negation because every comparison with NaN is false: `value <= 0` would let NaN
    // through both tests and return it.
    if (!(value > 0)) return 0; // negative, zero, NaN
    if (value > 1) return 1;
    return value;
}

std::optional<ModeField> ModeField::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_string()) {
        if (error) *error = "a mode field is not a string";
        return std::nullopt;
    }
    // get_ref borrows the string without copying it and throws on another type, so the check above
    // has to come first.
    std::optional<ModeField> field = fromRawValue(json.get_ref<const std::string&>());
    if (!field && error) *error = "a mode field names no known field";
    return field;
}

} // namespace tocka
