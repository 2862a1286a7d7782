#pragma once
// The value a mode holds for one preference: a flag, a number or a text. Volumes are numbers
// (fractions from 0 to 1); the ripple preset is a text (a preset's raw value such as
// "recording", or the JSON text of a whole set of ripple settings).
//
// Stored as a one-key object named after the case with the payload under "_0":
//   {"bool": {"_0": true}}   {"number": {"_0": 0.35}}   {"text": {"_0": "recording"}}

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace tocka {

struct ModeValue {
    // The cases in their stored names: `boolean` is stored as "bool".
    enum class Case { boolean, number, text };

    std::variant<bool, double, std::string> payload;

    static ModeValue boolean(bool value) { return ModeValue{value}; }
    static ModeValue number(double value) { return ModeValue{value}; }
    static ModeValue text(std::string value) { return ModeValue{std::move(value)}; }

    Case valueCase() const { return static_cast<Case>(payload.index()); }
    // The payload when the value is of that case, else none.
    std::optional<bool> asBool() const;
    std::optional<double> asNumber() const;
    const std::string* asText() const;

    // Exact equality: same case, equal payloads (numbers compared with ==, so NaN equals nothing).
    bool operator==(const ModeValue&) const = default;

    // The tolerant comparison used to tell whether the user touched a preference a mode set:
    // different cases never match; flags and texts match when equal; numbers match when they
    // differ by strictly less than 0.0005 (exactly 0.0005 apart does not match, and NaN or a
    // difference that overflows never matches).
    bool matches(const ModeValue& other) const;

    // The one-key form above. A number that is not finite is written clamped to the finite
    // doubles (infinity as the largest double, NaN as 0), so a record holding one still stores.
    nlohmann::json toJson() const;
    // An object with exactly one of the keys "bool", "number", "text" (other keys are ignored)
    // whose value is an object holding the payload under "_0" with the matching JSON type (a
    // number may be written as an integer). Anything else fails; `error` (when given) says what.
    static std::optional<ModeValue> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
