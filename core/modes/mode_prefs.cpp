/*
 * Carries mode values between the preferences and a map keyed by field. Both directions find a
 * field's place through the same two helpers, which return a pointer to the matching member or
 * null; a null from both leaves the ripple preset, handled on its own. A new flag or volume
 * therefore needs a case in one helper to be both read and written.
 */
#include "core/modes/mode_prefs.h"

#include "core/foundation/json_writer.h"

namespace tocka::ModePrefs {

namespace {

// The flag member a toggle field stands for; null for the other fields.
template <typename P> // Prefs or const Prefs
auto flagOf(ModeField field, P& prefs) -> decltype(&prefs.enabled) {
    // With a const Prefs the return type becomes a pointer to const, so one switch serves both
    // reading and writing.
    switch (field) {
    case ModeField::enabled: return &prefs.enabled;
    case ModeField::rippleEnabled: return &prefs.rippleEnabled;
    case ModeField::hapticsEnabled: return &prefs.hapticsEnabled;
    case ModeField::petEnabled: return &prefs.petEnabled;
    case ModeField::quietOnCalls: return &prefs.quietOnCalls;
    default: return nullptr;
    }
}

// The volume member a level field stands for; null for the other fields.
template <typename P>
auto levelOf(ModeField field, P& prefs) -> decltype(&prefs.pressVolume) {
    switch (field) {
    case ModeField::pressVolume: return &prefs.pressVolume;
    case ModeField::releaseVolume: return &prefs.releaseVolume;
    case ModeField::scrollVolume: return &prefs.scrollVolume;
    default: return nullptr;
    }
}

void applyRipple(const std::string& text, Prefs& prefs) {
    if (const std::optional<RipplePreset> preset = fromRaw<RipplePreset>(text)) {
        // The preset's look replaces the whole record, so the three colours are copied out of the
        // current one before it is overwritten.
        RippleSettings look = settings(*preset);
        look.leftColor = prefs.ripple.leftColor;
        look.rightColor = prefs.ripple.rightColor;
        look.otherColor = prefs.ripple.otherColor;
        prefs.ripple = std::move(look);
        return;
    }
    // With exceptions off, text that is not JSON gives a discarded value, and the ripple stays as
    // it is.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return;
    if (std::optional<RippleSettings> look = RippleSettings::fromJson(json)) prefs.ripple = std::move(*look);
}

} // namespace

ModeFieldValues currentModeValues(const Prefs& prefs) {
    ModeFieldValues values;
    for (ModeField field : ModeField::allCases()) {
        if (const bool* flag = flagOf(field, prefs)) {
            values.emplace(field, ModeValue::boolean(*flag));
        } else if (const double* level = levelOf(field, prefs)) {
            values.emplace(field, ModeValue::number(*level));
        } else if (field == ModeField::ripplePreset) {
            // A match saves only the preset's name, not the colours; putting it back keeps
            // whatever colours are set at that time. The full record is written only when no
            // preset matches.
            if (const std::optional<RipplePreset> preset = matching(prefs.ripple)) {
                values.emplace(field, ModeValue::text(std::string(toRaw(*preset))));
            } else if (std::optional<std::string> text = writeJson(prefs.ripple.toJson())) {
                values.emplace(field, ModeValue::text(std::move(*text)));
            }
        }
    }
    return values;
}

void applyModeValues(const ModeFieldValues& changes, Prefs& prefs) {
    for (const auto& [field, value] : changes) {
        if (bool* flag = flagOf(field, prefs)) {
            if (const std::optional<bool> on = value.asBool()) *flag = *on;
        } else if (double* level = levelOf(field, prefs)) {
            // The accessor gives nothing for a value of another case, so a mismatched value leaves
            // the member alone. A number is clamped here, at the point of writing: 1.5 is stored
            // as 1.
            if (const std::optional<double> number = value.asNumber()) *level = ModeField::clampedLevel(*number);
        } else if (field == ModeField::ripplePreset) {
            if (const std::string* text = value.asText()) applyRipple(*text, prefs);
        }
    }
}

} // namespace tocka::ModePrefs
