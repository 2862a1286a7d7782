/*
 * Builds the built-in modes, describes a mode as one line of text, and reads and writes modes as
 * JSON. Values live in a map keyed by text. The summary goes through fields(), which picks out the
 * keys that name a field, whereas toJson() walks the whole map, so unknown keys are saved but not
 * summarised. fromJson() gives up at the first failure; top-level members it does not recognise go
 * to otherMembers, which toJson() takes as its starting object.
 */
#include "core/modes/focus_mode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/foundation/decode_failure.h"
#include "core/click/ripple_look.h"
#include "core/foundation/enum_strings.h"

namespace tocka {
namespace {

constexpr std::string_view kNothingYet = "Changes nothing yet";
constexpr std::string_view kCustomPresetTitle = "custom";
constexpr std::string_view kNotANumber = "–";

// The members of a stored mode; everything else goes to `otherMembers`.
constexpr std::array<std::string_view, 4> kMemberKeys{"id", "name", "symbol", "values"};

// A field that a mode does not list is one it has no opinion on, which differs from setting it to
// 0 or off: "code" lists three volumes and so says nothing about the ripple or haptics.
std::vector<FocusMode> makeBuiltIns() {
    using F = ModeField;
    const auto on = ModeValue::boolean(true);
    const auto off = ModeValue::boolean(false);
    const auto level = [](double v) { return ModeValue::number(v); };
    return {
        FocusMode("record", "Record", "record.circle",
                  {{F::enabled, on},
                   {F::rippleEnabled, on},
                   {F::ripplePreset, ModeValue::text("recording")},
                   {F::pressVolume, level(0.8)},
                   {F::releaseVolume, level(0.5)}}),
        FocusMode("code", "Code", "chevron.left.forwardslash.chevron.right",
                  {{F::pressVolume, level(0.35)}, {F::releaseVolume, level(0.2)}, {F::scrollVolume, level(0.2)}}),
        FocusMode("focus", "Focus", "scope",
                  {{F::pressVolume, level(0.15)},
                   {F::releaseVolume, level(0.1)},
                   {F::scrollVolume, level(0.05)},
                   {F::petEnabled, off}}),
        FocusMode("call", "Call", "phone",
                  {{F::pressVolume, level(0)},
                   {F::releaseVolume, level(0)},
                   {F::scrollVolume, level(0)},
                   {F::quietOnCalls, on}}),
        FocusMode("quiet", "Quiet", "moon",
                  {{F::pressVolume, level(0)},
                   {F::releaseVolume, level(0)},
                   {F::scrollVolume, level(0)},
                   {F::hapticsEnabled, off}}),
    };
}

// value × 100 rounded to the nearest whole number, halves away from zero, as text. Percentages
// beyond the 64-bit range stop at its ends instead of overflowing the conversion.
std::string percentage(double value) {
    // Rounding matters because the product can fall just short of a whole number: 0.29 × 100 is
    // 28.999999999999996 in a double, which a plain cast would turn into 28.
    const double rounded = std::round(value * 100); // ±infinity when value × 100 overflows
    if (std::isnan(rounded)) return std::string(kNotANumber);
    constexpr double kTwoTo63 = 9223372036854775808.0;
    std::int64_t whole;
    // Casting a double outside the 64-bit range is undefined, so both ends are tested first. 2^63
    // is exact as a double but one above INT64_MAX, hence >=; -2^63 itself fits, hence the strict
    // < below.
    if (rounded >= kTwoTo63)
        whole = INT64_MAX;
    else if (rounded < -kTwoTo63)
        whole = INT64_MIN;
    else
        whole = static_cast<std::int64_t>(rounded);
    return std::to_string(whole) + "%";
}

// The stored text is either a preset's raw value or a whole look as JSON; whatever fails the
// preset lookup is titled "custom", without checking that it is a readable look.
std::string presetTitle(const std::string& text) {
    if (const std::optional<RipplePreset> preset = fromRaw<RipplePreset>(text)) return std::string(title(*preset));
    return std::string(kCustomPresetTitle);
}

} // namespace

FocusMode::FocusMode(std::string id, std::string name, std::string symbol, const ModeFieldValues& values)
    : id(std::move(id)), name(std::move(name)), symbol(std::move(symbol)) {
    // The parameter hides the member of the same name, so this-> is needed to reach the map being
    // filled.
    for (const auto& [field, value] : values) this->values.insert_or_assign(std::string(field.rawValue()), value);
}

FocusMode::FocusMode(std::string id, std::string name, std::string symbol, std::map<std::string, ModeValue> values)
    : id(std::move(id)), name(std::move(name)), symbol(std::move(symbol)), values(std::move(values)) {}

FocusMode::FocusMode(std::string id, std::string name, std::string symbol)
    : id(std::move(id)), name(std::move(name)), symbol(std::move(symbol)) {}

bool FocusMode::operator==(const FocusMode& other) const {
    return id == other.id && name == other.name && symbol == other.symbol && values == other.values;
}

const std::vector<FocusMode>& FocusMode::builtIns() {
    // The vector is never changed after this, so references from here and pointers from builtIn()
    // stay valid while the program runs.
    static const std::vector<FocusMode> modes = makeBuiltIns();
    return modes;
}

const FocusMode* FocusMode::builtIn(std::string_view id) {
    for (const FocusMode& mode : builtIns())
        if (mode.id == id) return &mode;
    return nullptr;
}

std::vector<ModeField> FocusMode::fields() const {
    std::vector<ModeField> result;
    // Walks the cases and not the map, because the map sorts by key text: there "hapticsEnabled"
    // and "petEnabled" would come before "pressVolume".
    for (ModeField field : ModeField::allCases())
        if (values.contains(std::string(field.rawValue()))) result.push_back(field);
    return result;
}

// Returns a copy, so changing the result does not change the mode; use setValue() for that.
std::optional<ModeValue> FocusMode::value(ModeField field) const {
    const auto it = values.find(std::string(field.rawValue()));
    if (it == values.end()) return std::nullopt;
    return it->second;
}

void FocusMode::setValue(std::optional<ModeValue> value, ModeField field) {
    // The key is moved from only in the inserting branch. Erasing a field the mode does not set
    // does nothing.
    std::string key(field.rawValue());
    if (value)
        values.insert_or_assign(std::move(key), std::move(*value));
    else
        values.erase(key);
}

// Goes by id alone, so any mode that carries an id such as "focus" counts, whatever its name or
// values.
bool FocusMode::isBuiltIn() const { return builtIn(id) != nullptr; }

std::string FocusMode::changeSummary() const {
    std::string line;
    for (ModeField field : fields()) {
        if (!line.empty()) line += ", ";
        line += fieldSummary(field);
    }
    return line.empty() ? std::string(kNothingYet) : line;
}

std::string FocusMode::fieldSummary(ModeField field) const {
    const std::optional<ModeValue> stored = value(field);
    if (!stored) return {};
    std::string text(field.label());
    // Branching on the stored case is what makes the dereferences below valid: each accessor is
    // asked only for the case just matched. A flag stored under "pressVolume" therefore reads
    // "Press volume on".
    switch (stored->valueCase()) {
    case ModeValue::Case::number: return text + " " + percentage(*stored->asNumber());
    case ModeValue::Case::boolean: return text + (*stored->asBool() ? " on" : " off");
    case ModeValue::Case::text: return text + ": " + presetTitle(*stored->asText());
    }
    return {};
}

nlohmann::json FocusMode::toJson() const {
    // otherMembers is public and could have been set to something that is not an object, on which
    // the keyed writes below would throw. The mode's own members are written after it, so they win
    // if it holds one of their names.
    nlohmann::json object = otherMembers.is_object() ? otherMembers : nlohmann::json::object();
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [key, value] : values) stored[key] = value.toJson();
    object["id"] = id;
    object["name"] = name;
    object["symbol"] = symbol;
    object["values"] = std::move(stored);
    return object;
}

std::optional<FocusMode> FocusMode::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "a mode is not a JSON object");
    FocusMode mode;
    // Fills `target` or reports the failure itself, telling a missing member from one of the wrong
    // type. The caller then only has to return.
    const auto readText = [&](std::string_view key, std::string& target) -> bool {
        const auto member = json.find(key);
        if (member == json.end()) {
            decodeFailed(error, "a mode's member \"" + std::string(key) + "\" is missing");
            return false;
        }
        if (!member->is_string()) {
            decodeFailed(error, "a mode's member \"" + std::string(key) + "\" is not a string");
            return false;
        }
        target = member->get<std::string>();
        return true;
    };
    // || stops at the first failure, so `error` describes the earliest bad member in this order.
    if (!readText("id", mode.id) || !readText("name", mode.name) || !readText("symbol", mode.symbol))
        return std::nullopt;
    const auto values = json.find("values");
    if (values == json.end()) return decodeFailed(error, "a mode's member \"values\" is missing");
    if (!values->is_object()) return decodeFailed(error, "a mode's member \"values\" is not a JSON object");
    // Keys are not checked against the known fields, but each value must decode: one bad value
    // rejects the whole mode, even under a key that names no field.
    for (const auto& [key, stored] : values->items()) {
        std::string valueError;
        std::optional<ModeValue> value = ModeValue::fromJson(stored, &valueError);
        if (!value) return decodeFailed(error, "in a mode's \"values\": " + valueError);
        mode.values.emplace(key, std::move(*value));
    }
    // Keeps what the mode does not understand, so that loading and saving an object with an extra
    // member does not lose it.
    for (const auto& [key, member] : json.items())
        if (std::find(kMemberKeys.begin(), kMemberKeys.end(), key) == kMemberKeys.end())
            mode.otherMembers[key] = member;
    return mode;
}

} // namespace tocka
