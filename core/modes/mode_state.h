#pragma once
// Which mode is on and what it replaced, so switching it off (or to another mode) puts back the
// user's own values, but only where the user has not changed the preference since.
//
// Two states: no mode on (`activeID` none, `saved` and `applied` empty), or mode X on
// (`activeID` X, `saved` the user's values from before X of the fields X sets, `applied` X's
// values). A plain value: the modes tool reads the preferences, calls `activate`, writes the
// returned changes and stores the state.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/modes/focus_mode.h"
#include "core/modes/mode_field.h"
#include "core/modes/mode_value.h"

namespace tocka {

struct ModeState {
    std::optional<std::string> activeID;
    // Field raw value → value. Keys that name no field are kept when stored and read back and
    // are ignored by `activate` (which empties both maps).
    std::map<std::string, ModeValue> saved;   // what the preferences held before the mode
    std::map<std::string, ModeValue> applied; // what the mode wrote
    // Members of the stored object other than "activeID", "saved" and "applied", written back
    // as they were read; an object (possibly empty). Not part of equality.
    nlohmann::json otherMembers = nlohmann::json::object();

    // Equal when the active id, saved and applied are equal.
    bool operator==(const ModeState& other) const;

    // Switches `mode` on, or modes off when it is none, given the preference values before the
    // switch; returns the changes to write, keyed by field.
    // 1. Put back: each saved entry whose field is in `current`, has an applied value, and whose
    //    current value still matches the applied one (the user left it alone) becomes a change
    //    to the saved value; other saved entries are dropped (the user's value stays).
    // 2. Forget: both maps emptied, no mode on.
    // 3. Apply (with a mode): for each field the mode sets, in case order, the value after
    //    step 1 (always the user's own) goes to `saved` when there is one, the mode's value to
    //    `applied` and to the changes; `activeID` becomes the mode's id.
    // 4. Changes whose value matches what `current` holds for the field are left out; a change
    //    for a field `current` lacks stays.
    // Switching straight from one mode to another is one call; switching on the mode that is
    // already on, untouched, returns no changes and keeps `saved`.
    ModeFieldValues activate(const std::optional<FocusMode>& mode, const ModeFieldValues& current);
    // `activate` with no mode.
    ModeFieldValues clear(const ModeFieldValues& current);

    // {"activeID": ..., "saved": {...}, "applied": {...}} plus the kept other members;
    // "activeID" only while a mode is on.
    nlohmann::json toJson() const;
    // Strict: "saved" and "applied" objects of mode values (any keys); "activeID" a string, or
    // missing or null for no mode. Other members are kept in `otherMembers`. On failure `error`
    // (when given) says what.
    static std::optional<ModeState> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
