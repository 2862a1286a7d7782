#pragma once
// One mode: an id, a name and a symbol, and the preference values it sets. The five built-in
// modes ("record", "code", "focus", "call", "quiet") are made once and never change; the user's
// edits of a built-in are separate copies with the same id, kept by the modes tool.
//
// Values are stored keyed by the field's raw value. A key that names no field (written by a
// newer tocka, or by hand) is kept as it is, stored and read back, and ignored by every
// operation here; so are members of the stored object other than the four below.
//
// The name is plain text, kept exactly as given; whoever shows it shows it as plain text.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/modes/mode_field.h"
#include "core/modes/mode_value.h"

namespace tocka {

struct FocusMode {
    // Built-ins use their lower-case names; a mode the user adds is "custom-" + eight lower-case
    // hexadecimal digits. Lookups by id take the first mode with that id.
    std::string id;
    std::string name;   // shown on tiles, in the menu and in the editor
    std::string symbol; // the name of a symbol image shown beside the name
    // Field raw value → value; each field at most once.
    std::map<std::string, ModeValue> values;
    // Members of the stored object other than "id", "name", "symbol" and "values", written
    // back as they were read; an object (possibly empty). Not part of equality.
    nlohmann::json otherMembers = nlohmann::json::object();

    FocusMode() = default;
    // From values keyed by field (stored under their raw values).
    FocusMode(std::string id, std::string name, std::string symbol, const ModeFieldValues& values);
    // Memberwise: values keyed by raw value, unknown keys included.
    FocusMode(std::string id, std::string name, std::string symbol, std::map<std::string, ModeValue> values);
    // A mode that sets nothing.
    FocusMode(std::string id, std::string name, std::string symbol);

    // Equal when id, name, symbol and values are equal (values with exact equality).
    bool operator==(const FocusMode& other) const;

    // The five built-in modes in their order (dashboard tiles, menu). Made once on first use;
    // safe to read from any thread.
    static const std::vector<FocusMode>& builtIns();
    // The unedited built-in with that id, or none.
    static const FocusMode* builtIn(std::string_view id);

    // The fields this mode sets, in case order (unknown keys left out).
    std::vector<ModeField> fields() const;
    // The mode's value for the field, or none.
    std::optional<ModeValue> value(ModeField field) const;
    // Sets the field's value; none removes the field from the mode.
    void setValue(std::optional<ModeValue> value, ModeField field);

    // True when the id is the id of a built-in, so an edited copy of a built-in is built-in too.
    bool isBuiltIn() const;

    // What the mode changes, in one line: the field summaries of `fields()` joined with ", ",
    // or "Changes nothing yet" when it sets no field.
    // "code": "Press volume 35%, Release volume 20%, Scroll volume 20%".
    std::string changeSummary() const;
    // One field's part of that line, by the case of the stored value (not the field's kind):
    // - a number: the label, a space, the whole number nearest to value × 100 (halves away from
    //   zero) and "%" ("Press volume 80%"). A percentage beyond the 64-bit range shows the end of
    //   the range it passed ("Press volume 9223372036854775807%"); NaN shows as "–" ("Press volume –").
    // - a flag: the label, a space and "on" or "off" ("Companion off", "tocka on").
    // - a text: the label, ": " and the preset's title ("Ripple preset: Recording"), or "custom"
    //   for a text that is no preset's raw value (a whole stored look).
    // - no value for the field: empty.
    std::string fieldSummary(ModeField field) const;

    // {"id": ..., "name": ..., "symbol": ..., "values": {raw value: mode value, ...}} plus the
    // kept other members.
    nlohmann::json toJson() const;
    // Strict: "id", "name" and "symbol" strings and "values" an object of mode values (any
    // keys). Other members are kept in `otherMembers`. On failure `error` (when given) says what.
    static std::optional<FocusMode> fromJson(const nlohmann::json& json, std::string* error = nullptr);
};

} // namespace tocka
