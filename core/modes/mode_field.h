#pragma once
// The preferences a mode may set. The case order (`allCases`) is the order in which fields are
// listed, summarised, saved and applied everywhere. A field's raw value is its case name
// ("pressVolume"); that is the key under which modes and the mode state store its value.
//
//   ModeField field = ModeField::pressVolume;
//   field.rawValue() == "pressVolume";  field.label() == "Press volume";
//   field.kind() == ModeField::Kind::level;  ModeField::fromRawValue("volume") == std::nullopt
//   switch (field) { case ModeField::enabled: ... }

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/modes/mode_value.h"

namespace tocka {

struct ModeField {
    // Which preference; in case order.
    enum Case : std::uint8_t {
        enabled,        // "tocka": click feedback on or off
        pressVolume,    // "Press volume"
        releaseVolume,  // "Release volume"
        scrollVolume,   // "Scroll volume"
        rippleEnabled,  // "Ripple"
        ripplePreset,   // "Ripple preset": the look of the ripple, as a preset or a whole look
        hapticsEnabled, // "Haptics"
        petEnabled,     // "Companion"
        quietOnCalls,   // "Quiet on calls"
    };
    // How the mode editor offers the field.
    enum class Kind { toggle, level, preset };

    Case field;

    constexpr ModeField(Case value) noexcept : field(value) {}
    // Compares, orders and switches as its case.
    constexpr operator Case() const noexcept { return field; }

    // All nine, in case order.
    static constexpr std::array<ModeField, 9> allCases();

    // The case name as text.
    std::string_view rawValue() const;
    // The field whose raw value is exactly `raw` (case-sensitive); none for any other text.
    static std::optional<ModeField> fromRawValue(std::string_view raw);

    // Shown in the editor and in the summaries ("Press volume", "Companion", "tocka").
    std::string_view label() const;
    Kind kind() const;
    // What the field is set to when the user first adds it to a mode: flags on, volumes 0.5,
    // the ripple preset "default".
    ModeValue defaultValue() const;

    // A number as a volume is written into the preferences: clamped to 0...1; a negative number
    // and NaN give 0, anything above 1 (infinity included) gives 1.
    static double clampedLevel(double value);

    // The raw value as a JSON string.
    nlohmann::json toJson() const { return std::string(rawValue()); }
    // A JSON string naming a field; anything else fails and `error` (when given) says why.
    static std::optional<ModeField> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

constexpr std::array<ModeField, 9> ModeField::allCases() {
    return {enabled,        pressVolume, releaseVolume, scrollVolume, rippleEnabled,
            ripplePreset,   hapticsEnabled, petEnabled, quietOnCalls};
}

// Preference values keyed by field: what the preferences hold now, or the changes a switch
// writes. Iterates in case order.
using ModeFieldValues = std::map<ModeField, ModeValue>;

} // namespace tocka
