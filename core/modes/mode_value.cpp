/*
 * Turns a mode's preference value into its stored JSON and back, and decides whether two values
 * count as the same setting. The variant's index ties the steps together: it picks the stored name
 * on writing, is found again from that name on reading, and has to agree before two payloads are
 * compared. Decoding goes from the outer object inwards and stops at the first thing that does not
 * fit.
 */
#include "core/modes/mode_value.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/foundation/decode_failure.h"

namespace tocka {
namespace {

// Stored case names, in `ModeValue::Case` order.
constexpr std::array<std::string_view, 3> kCaseKeys{"bool", "number", "text"};
constexpr std::string_view kPayloadKey = "_0";

// Two volumes closer than this are the same setting: the sliders and the stored text never
// produce differences this small on purpose, rounding does.
constexpr double kNumberTolerance = 0.0005;

// JSON has no form for infinity or NaN. The library would write null, which `fromJson` refuses as
// not a number, so the value is made finite before it is stored.
double storableNumber(double value) {
    if (std::isnan(value)) return 0;
    if (value == std::numeric_limits<double>::infinity()) return std::numeric_limits<double>::max();
    if (value == -std::numeric_limits<double>::infinity()) return std::numeric_limits<double>::lowest();
    return value;
}

} // namespace

std::optional<bool> ModeValue::asBool() const {
    if (const bool* value = std::get_if<bool>(&payload)) return *value;
    return std::nullopt;
}

std::optional<double> ModeValue::asNumber() const {
    if (const double* value = std::get_if<double>(&payload)) return *value;
    return std::nullopt;
}

const std::string* ModeValue::asText() const { return std::get_if<std::string>(&payload); }

// The case is compared first, so the number 1 never matches the flag true. 0.35 and 0.3504 match
// (0.0004 apart), 0.35 and 0.351 do not. Infinity does not match even itself, because infinity
// minus infinity is NaN.
bool ModeValue::matches(const ModeValue& other) const {
    if (payload.index() != other.payload.index()) return false;
    if (const double* a = std::get_if<double>(&payload)) {
        const double difference = std::fabs(*a - *std::get_if<double>(&other.payload));
        return difference < kNumberTolerance; // false for NaN
    }
    return payload == other.payload;
}

nlohmann::json ModeValue::toJson() const {
    nlohmann::json inner = nlohmann::json::object();
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, double>)
                inner[kPayloadKey] = storableNumber(value);
            else
                inner[kPayloadKey] = value;
        },
        payload);
    nlohmann::json object = nlohmann::json::object();
    // The index is the position in `kCaseKeys`, so the variant's alternatives, `Case` and that
    // array must keep the same order.
    object[kCaseKeys[payload.index()]] = std::move(inner);
    return object;
}

std::optional<ModeValue> ModeValue::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "a mode value is not a JSON object");
    std::optional<std::size_t> found;
    // The search goes on after a hit, so an object with both "bool" and "text" is refused instead
    // of being read as whichever comes first.
    for (std::size_t i = 0; i < kCaseKeys.size(); ++i) {
        if (!json.contains(kCaseKeys[i])) continue;
        if (found) return decodeFailed(error, "a mode value names more than one case");
        found = i;
    }
    if (!found) return decodeFailed(error, "a mode value names no case (\"bool\", \"number\" or \"text\")");

    const std::string_view caseKey = kCaseKeys[*found];
    const nlohmann::json& inner = json.at(caseKey);
    if (!inner.is_object()) return decodeFailed(error, "the \"" + std::string(caseKey) + "\" value is not a JSON object");
    const auto payload = inner.find(kPayloadKey);
    if (payload == inner.end()) return decodeFailed(error, "the \"" + std::string(caseKey) + "\" value has no \"_0\"");

    switch (static_cast<Case>(*found)) {
    case Case::boolean:
        if (!payload->is_boolean()) return decodeFailed(error, "the \"bool\" payload is not a boolean");
        return boolean(payload->get<bool>());
    case Case::number:
        if (!payload->is_number()) return decodeFailed(error, "the \"number\" payload is not a number");
        // An integer is converted here: a stored 1 is read as 1.0.
        return number(payload->get<double>());
    case Case::text:
        if (!payload->is_string()) return decodeFailed(error, "the \"text\" payload is not a string");
        return text(payload->get<std::string>());
    }
    return decodeFailed(error, "a mode value names no case");
}

} // namespace tocka
