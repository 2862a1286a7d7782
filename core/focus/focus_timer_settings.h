#pragma once
// The focus timer's stored record, under "tool.focus-timer": the countdown itself next to the
// user's choices (custom length, ambience levels and switches, chime) and the daily totals.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/focus/focus_timer_state.h"
#include "core/focus/focus_totals.h"

namespace tocka {

struct FocusTimerSettings {
    FocusTimerState timer;
    std::int64_t customMinutes = 30;
    // Level of each kind by raw value, 0...1; a kind without an entry counts as 0.5.
    std::map<std::string, double> ambients{{"brown", 0.5}};
    // The kinds switched on, in the order they were switched on.
    std::vector<std::string> ambientsOn;
    bool chime = true;
    double chimeVolume = 0.7;
    FocusTotals totals;

    bool operator==(const FocusTimerSettings&) const = default;

    // All seven members.
    nlohmann::json toJson() const;
    // Strict on the countdown, the totals and the plain members. A level that is not a number
    // is left out (the kind then plays at the usual half level) rather than losing the record.
    static std::optional<FocusTimerSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
