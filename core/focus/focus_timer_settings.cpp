/*
 * Writes the stored record to JSON and reads it back. fromJson() checks the members one after
 * another and stops at the first that is wrong, so a caller gets a whole record or none, never
 * half of one. The countdown and the totals are read by their own types. Levels, volume and the
 * names of kinds are taken as stored, without a range check.
 */
#include "core/focus/focus_timer_settings.h"

#include "core/foundation/decode_failure.h"
#include "core/foundation/json_numbers.h"

namespace tocka {

nlohmann::json FocusTimerSettings::toJson() const {
    // Starts as an object because an empty map would otherwise be written as null, which
    // fromJson() refuses.
    nlohmann::json levels = nlohmann::json::object();
    for (const auto& [key, value] : ambients) levels[key] = value;
    // Every member is written even at its default value, since fromJson() treats none as optional.
    return nlohmann::json{{"timer", timer.toJson()},   {"customMinutes", customMinutes},
                          {"ambients", levels},        {"ambientsOn", ambientsOn},
                          {"chime", chime},            {"chimeVolume", chimeVolume},
                          {"totals", totals.toJson()}};
}

std::optional<FocusTimerSettings> FocusTimerSettings::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "not an object");
    FocusTimerSettings out;

    const nlohmann::json* timer = findMember(json, "timer");
    if (!timer) return memberFailed(error, "timer", "is missing");
    std::string why;
    std::optional<FocusTimerState> state = FocusTimerState::fromJson(*timer, &why);
    if (!state) return memberFailed(error, "timer", why);
    out.timer = *state;

    const nlohmann::json* custom = findMember(json, "customMinutes");
    if (!custom) return memberFailed(error, "customMinutes", "is missing");
    std::optional<std::int64_t> minutes = JsonNumbers::wholeNumber(*custom);
    if (!minutes) return memberFailed(error, "customMinutes", "is not a whole number");
    out.customMinutes = *minutes;

    const nlohmann::json* ambients = findMember(json, "ambients");
    if (!ambients) return memberFailed(error, "ambients", "is missing");
    if (!ambients->is_object()) return memberFailed(error, "ambients", "is not an object");
    // The default holds brown at 0.5, and emplace() keeps an existing key: without this a stored
    // 0.8 for brown would be lost, and a record without brown would gain it.
    out.ambients.clear();
    for (const auto& [key, value] : ambients->items())
        if (value.is_number()) out.ambients.emplace(key, value.get<double>());

    const nlohmann::json* on = findMember(json, "ambientsOn");
    if (!on) return memberFailed(error, "ambientsOn", "is missing");
    if (!on->is_array()) return memberFailed(error, "ambientsOn", "is not an array");
    for (const nlohmann::json& raw : *on) {
        // Unlike a level, one wrong entry here rejects the record. Repeated or unknown names pass
        // through in their stored order.
        if (!raw.is_string()) return memberFailed(error, "ambientsOn", "holds a value that is not a string");
        out.ambientsOn.push_back(raw.get<std::string>());
    }

    const nlohmann::json* chime = findMember(json, "chime");
    if (!chime) return memberFailed(error, "chime", "is missing");
    if (!chime->is_boolean()) return memberFailed(error, "chime", "is not a boolean");
    out.chime = chime->get<bool>();

    const nlohmann::json* volume = findMember(json, "chimeVolume");
    if (!volume) return memberFailed(error, "chimeVolume", "is missing");
    if (!volume->is_number()) return memberFailed(error, "chimeVolume", "is not a number");
    out.chimeVolume = volume->get<double>();

    const nlohmann::json* totals = findMember(json, "totals");
    if (!totals) return memberFailed(error, "totals", "is missing");
    std::optional<FocusTotals> days = FocusTotals::fromJson(*totals, &why);
    if (!days) return memberFailed(error, "totals", why);
    out.totals = std::move(*days);
    return out;
}

} // namespace tocka
