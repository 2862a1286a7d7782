/*
 * Works out which preferences to write when a mode is switched on, replaced or cleared, and stores
 * that bookkeeping as JSON. For each field the active mode set, `saved` holds the value from
 * before and `applied` the value the mode wrote; comparing `applied` with the current value shows
 * whether the user has changed it since. activate() updates this state at once and only returns
 * the changes, so the caller must write them to keep the two in step.
 */
#include "core/modes/mode_state.h"

#include <utility>

namespace tocka {
namespace {

constexpr std::string_view kActiveIDKey = "activeID";
constexpr std::string_view kSavedKey = "saved";
constexpr std::string_view kAppliedKey = "applied";

nlohmann::json encodeValues(const std::map<std::string, ModeValue>& values) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values) object[key] = value.toJson();
    return object;
}

// Decodes the member `key` of `json` into `out`; false with `error` set when it is missing or
// does not decode.
bool decodeValues(const nlohmann::json& json, std::string_view key, std::map<std::string, ModeValue>& out,
                  std::string* error) {
    const auto member = json.find(key);
    const std::string name = "the mode state's member \"" + std::string(key) + "\"";
    if (member == json.end()) {
        if (error) *error = name + " is missing";
        return false;
    }
    if (!member->is_object()) {
        if (error) *error = name + " is not a JSON object";
        return false;
    }
    for (const auto& [field, stored] : member->items()) {
        std::string valueError;
        std::optional<ModeValue> value = ModeValue::fromJson(stored, &valueError);
        if (!value) {
            if (error) *error = "in " + name + ": " + valueError;
            return false;
        }
        // On a later failure `out` keeps the entries read so far; fromJson() then drops the whole
        // state.
        out.emplace(field, std::move(*value));
    }
    return true;
}

} // namespace

bool ModeState::operator==(const ModeState& other) const {
    return activeID == other.activeID && saved == other.saved && applied == other.applied;
}

// With press volume 0.8, "focus" saves 0.8 and applies 0.15. Clearing then returns 0.8 if the
// volume is still 0.15, but returns nothing for it if the user has moved it to 0.6.
ModeFieldValues ModeState::activate(const std::optional<FocusMode>& mode, const ModeFieldValues& current) {
    // 1. Put back what the user has not touched since the mode set it.
    ModeFieldValues working = current;
    // `working` is what the preferences would hold once the old mode is undone, and `changes` is
    // what to write. Step 3 saves from `working`, so going from "focus" straight to "quiet" saves
    // the original 0.8 and not the 0.15 of "focus".
    ModeFieldValues changes;
    for (const auto& [key, savedValue] : saved) {
        const std::optional<ModeField> field = ModeField::fromRawValue(key);
        if (!field) continue;
        const auto now = current.find(*field);
        const auto wrote = applied.find(key);
        // Without both a current value and a record of what was written, there is no telling
        // whether the user changed the field, so it is not put back.
        if (now == current.end() || wrote == applied.end()) continue;
        if (!now->second.matches(wrote->second)) continue; // the user's value stays
        changes.insert_or_assign(*field, savedValue);
        working.insert_or_assign(*field, savedValue);
    }

    // 2. Forget.
    saved.clear();
    applied.clear();
    activeID.reset();

    // 3. Apply.
    if (mode) {
        for (ModeField field : mode->fields()) {
            ModeValue value = *mode->value(field);
            std::string key(field.rawValue());
            // A field with no current value gets no `saved` entry, so a later switch has nothing
            // to put back and leaves the mode's value in place.
            if (const auto before = working.find(field); before != working.end())
                saved.insert_or_assign(key, before->second);
            applied.insert_or_assign(std::move(key), value);
            // Replaces the value step 1 may have queued for this field, so the new mode wins over
            // the restored one. The value was copied into `applied` above and can now be moved.
            changes.insert_or_assign(field, std::move(value));
        }
        activeID = mode->id;
    }

    // 4. Leave out what would change nothing.
    std::erase_if(changes, [&](const auto& change) {
        // Going from "call" to "quiet", step 1 queues press volume 0.8 and step 3 replaces it with
        // 0. The preferences already hold 0, so the entry is dropped here, while `saved` still
        // keeps 0.8.
        const auto now = current.find(change.first);
        return now != current.end() && change.second.matches(now->second);
    });
    return changes;
}

// With no mode, step 3 is skipped: untouched values are put back and the active id, `saved` and
// `applied` end up empty.
ModeFieldValues ModeState::clear(const ModeFieldValues& current) { return activate(std::nullopt, current); }

nlohmann::json ModeState::toJson() const {
    nlohmann::json object = otherMembers.is_object() ? otherMembers : nlohmann::json::object();
    object.erase(std::string(kActiveIDKey)); // an unknown member never stands in for "no mode"
    if (activeID) object[kActiveIDKey] = *activeID;
    object[kSavedKey] = encodeValues(saved);
    object[kAppliedKey] = encodeValues(applied);
    return object;
}

std::optional<ModeState> ModeState::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) {
        if (error) *error = "the mode state is not a JSON object";
        return std::nullopt;
    }
    ModeState state;
    // A missing "activeID" and a null one both mean that no mode is active; another type that is
    // not a string rejects the state.
    if (const auto active = json.find(kActiveIDKey); active != json.end() && !active->is_null()) {
        if (!active->is_string()) {
            if (error) *error = "the mode state's member \"activeID\" is not a string";
            return std::nullopt;
        }
        state.activeID = active->get<std::string>();
    }
    // Both maps are required, even when empty. "saved" is read first, and its failure skips
    // "applied", so `error` keeps the first message.
    if (!decodeValues(json, kSavedKey, state.saved, error) || !decodeValues(json, kAppliedKey, state.applied, error))
        return std::nullopt;
    for (const auto& [key, member] : json.items())
        if (key != kActiveIDKey && key != kSavedKey && key != kAppliedKey) state.otherMembers[key] = member;
    return state;
}

} // namespace tocka
