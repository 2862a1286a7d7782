/*
 * Checks the bookkeeping that lets a mode be switched on over the user's preferences and taken off
 * again. ModeState keeps the active mode's id, the user's values from before it (saved) and the
 * values the mode wrote (applied). activate and clear take the current preferences, update the
 * state and return the changes, which the caller must write to the preferences itself before the
 * next switch. A saved value is put back only while the preference still matches the applied one,
 * so what the user moved meanwhile stays. The remaining tests fix the stored JSON form, what is
 * kept of unknown content and what decoding refuses.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/modes/mode_state.h"
#include "tests/unit/modes/mode_test_support.h"

namespace tocka {
namespace {

using F = ModeField;
using Stored = std::map<std::string, ModeValue>;

// The user's preferences before any mode: every field a mode may set.
const ModeFieldValues kUser{
    {F::enabled, flag(true)},          {F::pressVolume, num(0.6)},       {F::releaseVolume, num(0.4)},
    {F::scrollVolume, num(0.3)},       {F::rippleEnabled, flag(false)},  {F::ripplePreset, txt("subtle")},
    {F::hapticsEnabled, flag(true)},   {F::petEnabled, flag(true)},      {F::quietOnCalls, flag(false)},
};

// The result is dereferenced unchecked, so the id must be that of a built-in mode.
const FocusMode& builtIn(const char* id) { return *FocusMode::builtIn(id); }

// `values` with the changes written over them, as the modes tool writes them.
ModeFieldValues written(ModeFieldValues values, const ModeFieldValues& changes) {
    // insert_or_assign is needed because insert would leave a field that is already present at its
    // old value.
    for (const auto& [field, value] : changes) values.insert_or_assign(field, value);
    return values;
}

// Gives a variant of a field map for one case: a value sets the field, and nullopt removes it,
// which stands for preferences that lack the field.
ModeFieldValues with(ModeFieldValues values, ModeField field, std::optional<ModeValue> value) {
    if (value)
        values.insert_or_assign(field, *value);
    else
        values.erase(field);
    return values;
}

// The two maps are keyed by the raw field name and not by ModeField, so a test can also store
// names that are no field, such as "brightness".
ModeState stateOf(std::optional<std::string> activeID, Stored saved, Stored applied) {
    ModeState state;
    state.activeID = std::move(activeID);
    state.saved = std::move(saved);
    state.applied = std::move(applied);
    return state;
}

// "focus" switched on over kUser.
const ModeState kFocusOn = stateOf(
    "focus",
    {{"pressVolume", num(0.6)}, {"releaseVolume", num(0.4)}, {"scrollVolume", num(0.3)}, {"petEnabled", flag(true)}},
    {{"pressVolume", num(0.15)},
     {"releaseVolume", num(0.1)},
     {"scrollVolume", num(0.05)},
     {"petEnabled", flag(false)}});

// Has to stay below kUser. Objects at namespace scope in one source file are initialized in order
// of definition, so higher up this would copy a map that is not yet built.
const ModeFieldValues kFocusWritten = written(kUser, {{F::pressVolume, num(0.15)},
                                                      {F::releaseVolume, num(0.1)},
                                                      {F::scrollVolume, num(0.05)},
                                                      {F::petEnabled, flag(false)}});

TEST(ModeState, ANewStateHasNoModeAndEncodesAsTwoEmptyMaps) {
    const ModeState state;
    EXPECT_EQ(state.activeID, std::nullopt);
    // With no active mode the "activeID" key is left out, not written as null. Both maps are
    // written even when empty, because decoding requires them.
    EXPECT_EQ(compact(state.toJson()), R"({"applied":{},"saved":{}})");
}

// Each row gives the state and preferences before a switch, the changes that activate must return
// and the state it must leave. In the tolerance rows, 0.1504 is 0.0004 from the applied 0.15 and
// counts as untouched, so 0.6 is put back; 0.151 is 0.001 away and counts as moved by the user, so
// pressVolume is missing from the changes.
TEST(ModeState, SwitchingTable) {
    const struct Case {
        const char* name;
        ModeState before;
        // nullopt means switching modes off, which must give the same end state as a new
        // ModeState.
        std::optional<FocusMode> mode;
        ModeFieldValues current;
        // Holds just the fields whose value has to differ from `current`. When "record" sets
        // pressVolume to 0.8 and the user already has 0.8, the field is missing here but is still
        // in both maps of `after`, so a later switch can handle it like the others.
        ModeFieldValues changes;
        // From "focus" to "quiet", the saved pressVolume must be the user's 0.6 and not the 0.15
        // that "focus" wrote. The old mode is therefore undone in the calculation before the new
        // one saves anything, while the caller sees a single change from 0.15 to 0.
        ModeState after;
    } cases[] = {
        {"switching a mode on saves the user's values of its fields",
         ModeState{}, builtIn("focus"), kUser,
         {{F::pressVolume, num(0.15)}, {F::releaseVolume, num(0.1)}, {F::scrollVolume, num(0.05)},
          {F::petEnabled, flag(false)}},
         kFocusOn},
        {"clearing an untouched mode puts every saved value back",
         kFocusOn, std::nullopt, kFocusWritten,
         {{F::pressVolume, num(0.6)}, {F::releaseVolume, num(0.4)}, {F::scrollVolume, num(0.3)},
          {F::petEnabled, flag(true)}},
         ModeState{}},
        {"a value within the tolerance of the applied one counts as untouched",
         kFocusOn, std::nullopt, with(kFocusWritten, F::pressVolume, num(0.1504)),
         {{F::pressVolume, num(0.6)}, {F::releaseVolume, num(0.4)}, {F::scrollVolume, num(0.3)},
          {F::petEnabled, flag(true)}},
         ModeState{}},
        {"a volume the user moved while the mode was on stays",
         kFocusOn, std::nullopt, with(kFocusWritten, F::pressVolume, num(0.151)),
         {{F::releaseVolume, num(0.4)}, {F::scrollVolume, num(0.3)}, {F::petEnabled, flag(true)}},
         ModeState{}},
        {"focus straight to quiet: focus put back where quiet does not set, quiet saves the user's own",
         kFocusOn, builtIn("quiet"), kFocusWritten,
         {{F::pressVolume, num(0)}, {F::releaseVolume, num(0)}, {F::scrollVolume, num(0)},
          {F::hapticsEnabled, flag(false)}, {F::petEnabled, flag(true)}},
         stateOf("quiet",
                 {{"pressVolume", num(0.6)}, {"releaseVolume", num(0.4)}, {"scrollVolume", num(0.3)},
                  {"hapticsEnabled", flag(true)}},
                 {{"pressVolume", num(0)}, {"releaseVolume", num(0)}, {"scrollVolume", num(0)},
                  {"hapticsEnabled", flag(false)}})},
        {"switching on the mode that is on, untouched, changes nothing and keeps the saved values",
         kFocusOn, builtIn("focus"), kFocusWritten, {}, kFocusOn},
        {"a mode without values puts the previous mode back and is on",
         kFocusOn, FocusMode("custom-00c0ffee", "Empty", "star"), kFocusWritten,
         {{F::pressVolume, num(0.6)}, {F::releaseVolume, num(0.4)}, {F::scrollVolume, num(0.3)},
          {F::petEnabled, flag(true)}},
         stateOf("custom-00c0ffee", {}, {})},
        {"a field the mode sets to what the user has already is saved and applied but no change",
         ModeState{}, builtIn("record"), with(kUser, F::pressVolume, num(0.8)),
         {{F::rippleEnabled, flag(true)}, {F::ripplePreset, txt("recording")}, {F::releaseVolume, num(0.5)}},
         stateOf("record",
                 {{"enabled", flag(true)}, {"pressVolume", num(0.8)}, {"releaseVolume", num(0.4)},
                  {"rippleEnabled", flag(false)}, {"ripplePreset", txt("subtle")}},
                 {{"enabled", flag(true)}, {"pressVolume", num(0.8)}, {"releaseVolume", num(0.5)},
                  {"rippleEnabled", flag(true)}, {"ripplePreset", txt("recording")}})},
        {"a field missing from the preferences is applied but nothing is saved for it",
         ModeState{}, builtIn("record"), with(kUser, F::ripplePreset, std::nullopt),
         {{F::pressVolume, num(0.8)}, {F::releaseVolume, num(0.5)}, {F::rippleEnabled, flag(true)},
          {F::ripplePreset, txt("recording")}},
         stateOf("record",
                 {{"enabled", flag(true)}, {"pressVolume", num(0.6)}, {"releaseVolume", num(0.4)},
                  {"rippleEnabled", flag(false)}},
                 {{"enabled", flag(true)}, {"pressVolume", num(0.8)}, {"releaseVolume", num(0.5)},
                  {"rippleEnabled", flag(true)}, {"ripplePreset", txt("recording")}})},
        {"saved entries missing from the preferences or from applied, or naming no field, are dropped",
         stateOf("custom-1", {{"pressVolume", num(0.6)}, {"scrollVolume", num(0.3)}, {"brightness", num(1)}},
                 {{"scrollVolume", num(0.05)}, {"brightness", num(0.2)}}),
         std::nullopt, with(with(kUser, F::pressVolume, num(0.9)), F::scrollVolume, std::nullopt),
         {}, ModeState{}},
        {"a preference of another case never matches, so it is neither put back nor left out",
         stateOf("custom-2", {{"pressVolume", num(0.6)}}, {{"pressVolume", num(0.15)}}),
         FocusMode("custom-3", "Odd", "star", ModeFieldValues{{F::enabled, num(1)}}),
         with(kUser, F::pressVolume, flag(true)),
         {{F::enabled, num(1)}},
         stateOf("custom-3", {{"enabled", flag(true)}}, {{"enabled", num(1)}})},
    };
    for (const Case& c : cases) {
        ModeState state = c.before;
        // activate both returns the changes and updates `state`, so this must run before the state
        // is compared below. Working on a copy leaves c.before as it was.
        EXPECT_EQ(state.activate(c.mode, c.current), c.changes) << c.name;
        EXPECT_EQ(state, c.after) << c.name << "\n  got " << compact(state.toJson()) << "\n want "
                                  << compact(c.after.toJson());
    }
}

TEST(ModeState, FocusThenQuietThenClearEndsWithTheUsersValues) {
    ModeState state;
    ModeFieldValues prefs = kUser;
    // The changes go back into prefs before the next switch. Without that, "quiet" would find 0.6
    // where "focus" had applied 0.15 and would take it for a change by the user.
    prefs = written(prefs, state.activate(builtIn("focus"), prefs));
    prefs = written(prefs, state.activate(builtIn("quiet"), prefs));
    EXPECT_EQ(prefs.at(F::pressVolume), num(0));
    EXPECT_EQ(prefs.at(F::petEnabled), flag(true)); // focus's companion put back by the same switch
    // Still the user's value after two switches. Saving the current preference as found would give
    // 0.15 here, and clearing would then leave the volume of "focus" behind.
    EXPECT_EQ(state.saved.at("pressVolume"), num(0.6));

    // "quiet" applied 0 to this field, so 0.7 no longer matches and clear leaves it alone. The
    // other fields go back to kUser.
    prefs.insert_or_assign(F::scrollVolume, num(0.7)); // the user moves a slider while quiet is on
    prefs = written(prefs, state.clear(prefs));
    EXPECT_EQ(prefs, with(kUser, F::scrollVolume, num(0.7)));
    EXPECT_EQ(state, ModeState{});
    EXPECT_TRUE(state.saved.empty() && state.applied.empty());
}

TEST(ModeState, EncodesToTheExactStoredFormAndBack) {
    // The text is compared character by character: keys in alphabetical order, no spaces, and
    // numbers in short form such as 0.15. Records already stored use these key names, so changing
    // one would stop them from loading.
    const std::string expected =
        R"({"activeID":"focus","applied":{"petEnabled":{"bool":{"_0":false}},"pressVolume":{"number":{"_0":0.15}},)"
        R"("releaseVolume":{"number":{"_0":0.1}},"scrollVolume":{"number":{"_0":0.05}}},)"
        R"("saved":{"petEnabled":{"bool":{"_0":true}},"pressVolume":{"number":{"_0":0.6}},)"
        R"("releaseVolume":{"number":{"_0":0.4}},"scrollVolume":{"number":{"_0":0.3}}}})";
    EXPECT_EQ(compact(kFocusOn.toJson()), expected);
    EXPECT_EQ(ModeState::fromJson(nlohmann::json::parse(expected)), kFocusOn);

    // No mode: "activeID" missing or null.
    EXPECT_EQ(ModeState::fromJson(nlohmann::json::parse(R"({"saved":{},"applied":{}})")), ModeState{});
    EXPECT_EQ(ModeState::fromJson(nlohmann::json::parse(R"({"activeID":null,"saved":{},"applied":{}})")),
              ModeState{});
}

// There are two kinds of unknown content here: "brightness" is a field name inside the maps, and
// "history" is a member beside them. The fixture lists its keys in alphabetical order because the
// written text must equal it exactly.
TEST(ModeState, UnknownKeysAndMembersSurviveARoundTrip) {
    const std::string stored =
        R"({"activeID":"custom-0a1b2c3d","applied":{"brightness":{"number":{"_0":0.2}}},)"
        R"("history":["code","quiet"],"saved":{"brightness":{"text":{"_0":"auto"}}}})";
    const std::optional<ModeState> state = ModeState::fromJson(nlohmann::json::parse(stored));
    ASSERT_TRUE(state);
    EXPECT_EQ(compact(state->toJson()), stored);

    ModeState cleared = *state; // a switch forgets unknown fields but keeps unknown members
    // No change is returned, because "brightness" names no field and so has no preference to be
    // put back to.
    EXPECT_TRUE(cleared.clear(kUser).empty());
    EXPECT_EQ(compact(cleared.toJson()), R"({"applied":{},"history":["code","quiet"],"saved":{}})");
}

// All these texts are valid JSON, so it is ModeState::fromJson that refuses them. A missing map is
// an error and not an empty one, an empty list does not pass for an empty map, and a bad value
// inside a map is reported under the name of that map.
TEST(ModeState, DecodingIsStrict) {
    const struct Case {
        const char* json;
        // Part of the expected error text, enough to show which member was at fault without fixing
        // the full wording.
        const char* named;
    } cases[] = {
        {R"({"applied":{}})", "\"saved\""},
        {R"({"saved":{}})", "\"applied\""},
        {R"({"activeID":7,"saved":{},"applied":{}})", "\"activeID\""},
        {R"({"saved":[],"applied":{}})", "\"saved\""},
        {R"({"saved":{},"applied":{"pressVolume":{"number":{"_0":"0.5"}}}})", "\"applied\""},
        {R"({"saved":{"pressVolume":{"bool":{"_0":true},"text":{"_0":"x"}}},"applied":{}})", "\"saved\""},
        {R"("focus")", "not a JSON object"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ModeState::fromJson(nlohmann::json::parse(c.json), &error), std::nullopt) << c.json;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.json << ": " << error;
    }
}

} // namespace
} // namespace tocka
