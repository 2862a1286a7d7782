/*
 * Checks focus modes: the built-in set, the summaries shown for their values, and the JSON they
 * are stored as. A mode holds its values in a map keyed by text, while the typed field functions
 * work on the keys this code knows. Keys it does not know stay in the map and are written back,
 * yet they are left out of the field list and the summary. Decoding is strict about the members it
 * needs and names the one at fault in its error.
 */
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/modes/focus_mode.h"
#include "tests/unit/modes/mode_test_support.h"

namespace tocka {
namespace {

using F = ModeField;

TEST(FocusMode, BuiltInsInOrderWithTheirSummaries) {
    // Each summary lists just the fields that the mode sets, so it also fixes which settings a
    // built-in leaves alone.
    const struct Expected {
        const char* id;
        const char* name;
        const char* symbol;
        const char* summary;
    } expected[] = {
        {"record", "Record", "record.circle",
         "tocka on, Press volume 80%, Release volume 50%, Ripple on, Ripple preset: Recording"},
        {"code", "Code", "chevron.left.forwardslash.chevron.right",
         "Press volume 35%, Release volume 20%, Scroll volume 20%"},
        {"focus", "Focus", "scope", "Press volume 15%, Release volume 10%, Scroll volume 5%, Companion off"},
        {"call", "Call", "phone", "Press volume 0%, Release volume 0%, Scroll volume 0%, Quiet on calls on"},
        {"quiet", "Quiet", "moon", "Press volume 0%, Release volume 0%, Scroll volume 0%, Haptics off"},
    };
    const std::vector<FocusMode>& builtIns = FocusMode::builtIns();
    // The loop indexes both lists with the same i, so their sizes must agree first.
    ASSERT_EQ(builtIns.size(), std::size(expected));
    for (std::size_t i = 0; i < builtIns.size(); ++i) {
        EXPECT_EQ(builtIns[i].id, expected[i].id);
        EXPECT_EQ(builtIns[i].name, expected[i].name);
        EXPECT_EQ(builtIns[i].symbol, expected[i].symbol);
        EXPECT_EQ(builtIns[i].changeSummary(), expected[i].summary) << expected[i].id;
        EXPECT_TRUE(builtIns[i].isBuiltIn());
    }
    EXPECT_EQ(&FocusMode::builtIns(), &builtIns); // made once
}

TEST(FocusMode, AnEditedCopyOfABuiltInIsStillBuiltIn) {
    // Works on a copy, so the shared built-in stays as it is for the other tests.
    FocusMode copy = *FocusMode::builtIn("focus");
    copy.name = "Deep work";
    copy.setValue(std::nullopt, F::petEnabled);
    // Being built-in depends on the id alone. A changed name or value does not end it, and the
    // name "Record" under another id does not grant it. The id is case-sensitive, so "Record" is
    // not "record".
    EXPECT_TRUE(copy.isBuiltIn());
    EXPECT_NE(copy, *FocusMode::builtIn("focus"));
    EXPECT_FALSE(FocusMode("custom-0a1b2c3d", "Record", "record.circle").isBuiltIn());
    EXPECT_FALSE(FocusMode("Record", "Record", "record.circle").isBuiltIn());
    EXPECT_EQ(FocusMode::builtIn("custom-0a1b2c3d"), nullptr);
}

TEST(FocusMode, FieldSummaryFollowsTheStoredValueCase) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Volumes are shown as rounded percentages with halves going away from zero: 0.125 is 12.5 and
    // gives 13, and -0.125 gives -13. -0.004 rounds to a plain 0 without a minus sign. Results
    // beyond a signed 64-bit integer stop at its limits, infinities included, and NaN gives a
    // dash. Preset names match exactly, so "Playful" with a capital counts as custom.
    const struct Case {
        ModeField field;
        std::optional<ModeValue> value;
        const char* summary;
    } cases[] = {
        {F::pressVolume, num(0.8), "Press volume 80%"},
        {F::scrollVolume, num(0.05), "Scroll volume 5%"},
        {F::pressVolume, num(0.125), "Press volume 13%"},
        {F::pressVolume, num(0.005), "Press volume 1%"},
        {F::pressVolume, num(-0.125), "Press volume -13%"},
        {F::pressVolume, num(-0.004), "Press volume 0%"},
        {F::pressVolume, num(1.4), "Press volume 140%"},
        {F::releaseVolume, num(1e300), "Release volume 9223372036854775807%"},
        {F::releaseVolume, num(92233720368547758.07), "Release volume 9223372036854775807%"},
        {F::releaseVolume, num(-1e300), "Release volume -9223372036854775808%"},
        {F::releaseVolume, num(kInf), "Release volume 9223372036854775807%"},
        {F::releaseVolume, num(-kInf), "Release volume -9223372036854775808%"},
        {F::releaseVolume, num(kNaN), "Release volume –"},
        {F::rippleEnabled, flag(true), "Ripple on"},
        {F::petEnabled, flag(false), "Companion off"},
        {F::enabled, flag(true), "tocka on"},
        {F::quietOnCalls, flag(true), "Quiet on calls on"},
        {F::ripplePreset, txt("default"), "Ripple preset: Default"},
        {F::ripplePreset, txt("subtle"), "Ripple preset: Subtle"},
        {F::ripplePreset, txt("recording"), "Ripple preset: Recording"},
        {F::ripplePreset, txt("playful"), "Ripple preset: Playful"},
        {F::ripplePreset, txt("Playful"), "Ripple preset: custom"},
        {F::ripplePreset, txt(R"({"style":"glow","size":80})"), "Ripple preset: custom"},
        // By the value's case, not the field's kind.
        {F::enabled, num(1), "tocka 100%"},
        {F::pressVolume, flag(false), "Press volume off"},
        {F::hapticsEnabled, txt("recording"), "Haptics: Recording"},
        {F::pressVolume, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        FocusMode mode("custom-00000000", "Mine", "star");
        mode.setValue(c.value, c.field);
        EXPECT_EQ(mode.fieldSummary(c.field), c.summary) << c.summary;
        // With a single field set, the whole summary equals that field's summary. Setting an empty
        // value leaves the mode without any field.
        EXPECT_EQ(mode.changeSummary(), c.value ? std::string(c.summary) : "Changes nothing yet");
    }
}

TEST(FocusMode, FieldsAreInCaseOrderWhateverTheOrderTheyWereSet) {
    FocusMode mode("custom-12345678", "Mine", "star");
    mode.setValue(num(0.3), F::scrollVolume);
    mode.setValue(flag(false), F::quietOnCalls);
    mode.setValue(flag(true), F::enabled);
    mode.setValue(num(0.2), F::pressVolume);
    // Goes straight into the map, because setValue takes a ModeField and there is none for this
    // key.
    mode.values.emplace("brightness", num(0.9)); // from a newer tocka
    // Set as scroll, quiet, enabled, press, but listed in the order of the enum; the unknown key
    // is left out.
    EXPECT_EQ(mode.fields(), (std::vector<ModeField>{F::enabled, F::pressVolume, F::scrollVolume, F::quietOnCalls}));
    EXPECT_EQ(mode.changeSummary(), "tocka on, Press volume 20%, Scroll volume 30%, Quiet on calls off");

    mode.setValue(num(0.25), F::pressVolume); // replaces
    mode.setValue(std::nullopt, F::enabled);  // removes
    mode.setValue(std::nullopt, F::petEnabled); // not set: nothing to remove
    EXPECT_EQ(mode.value(F::pressVolume), num(0.25));
    EXPECT_EQ(mode.value(F::enabled), std::nullopt);
    EXPECT_EQ(mode.changeSummary(), "Press volume 25%, Scroll volume 30%, Quiet on calls off");

    // Having values is not enough: if none of them is a known field, the mode reads as changing
    // nothing.
    FocusMode onlyUnknown("custom-12345678", "Mine", "star", std::map<std::string, ModeValue>{{"brightness", num(1)}});
    EXPECT_TRUE(onlyUnknown.fields().empty());
    EXPECT_EQ(onlyUnknown.changeSummary(), "Changes nothing yet");
}

TEST(FocusMode, EncodesToTheExactStoredFormAndBack) {
    const FocusMode& code = *FocusMode::builtIn("code");
    // Each value is wrapped in an object named after its case, with the content under "_0". Keys
    // are in alphabetical order and there are no spaces.
    const std::string expected =
        R"({"id":"code","name":"Code","symbol":"chevron.left.forwardslash.chevron.right","values":{)"
        R"("pressVolume":{"number":{"_0":0.35}},"releaseVolume":{"number":{"_0":0.2}},)"
        R"("scrollVolume":{"number":{"_0":0.2}}}})";
    // Compares text and not parsed JSON, so a change in key order or number format is noticed as
    // well.
    EXPECT_EQ(compact(code.toJson()), expected);
    EXPECT_EQ(FocusMode::fromJson(nlohmann::json::parse(expected)), code);

    for (const FocusMode& mode : FocusMode::builtIns())
        EXPECT_EQ(FocusMode::fromJson(nlohmann::json::parse(compact(mode.toJson()))), mode) << mode.id;
}

TEST(FocusMode, UnknownKeysAndMembersSurviveARoundTrip) {
    // Here color and order are unknown members of the mode, and brightness is an unknown key
    // inside values. The keys are already in alphabetical order, so the written text can be
    // compared with this string directly.
    const std::string stored =
        R"({"color":"#FF5A1F","id":"custom-0a1b2c3d","name":"Late night","order":{"pinned":true},)"
        R"("symbol":"moon.stars","values":{"brightness":{"number":{"_0":0.3}},)"
        R"("pressVolume":{"number":{"_0":0.1}}}})";
    const std::optional<FocusMode> mode = FocusMode::fromJson(nlohmann::json::parse(stored));
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->fields(), (std::vector<ModeField>{F::pressVolume}));
    EXPECT_EQ(mode->changeSummary(), "Press volume 10%");
    // The unknown parts must come back byte for byte; otherwise saving a mode here would lose what
    // another version had stored in it.
    EXPECT_EQ(compact(mode->toJson()), stored);

    // The kept members do not make two modes differ.
    FocusMode bare = *mode;
    bare.otherMembers = nlohmann::json::object();
    EXPECT_EQ(bare, *mode);
}

TEST(FocusMode, NamesAreKeptAsGiven) {
    // Covers an empty name, outer spaces, line breaks, markup and an emoji. The last name is a
    // backslash followed by u0041, six characters that must not come back as the letter A.
    for (const char* name : {"", "  Rec & <b>Talk</b>  ", "Zwei\nZeilen\t", "Fokus 🎧", "&amp;", "\\u0041"}) {
        const FocusMode mode("custom-feedbeef", name, "star");
        const std::optional<FocusMode> back = FocusMode::fromJson(nlohmann::json::parse(compact(mode.toJson())));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->name, name);
    }
}

TEST(FocusMode, DecodingIsStrict) {
    // Each case breaks one rule, and nothing is converted: an id of 1 is not turned into text. A
    // bare 0.5 is reported under "values", while a bool holding 1 is reported under "bool". That
    // last case uses the unknown key x, so even values under unknown keys must be well formed.
    const struct Case {
        const char* json;
        const char* named; // part of the error
    } cases[] = {
        {R"({"name":"A","symbol":"star","values":{}})", "\"id\""},
        {R"({"id":"a","symbol":"star","values":{}})", "\"name\""},
        {R"({"id":"a","name":"A","values":{}})", "\"symbol\""},
        {R"({"id":"a","name":"A","symbol":"star"})", "\"values\""},
        {R"({"id":1,"name":"A","symbol":"star","values":{}})", "\"id\""},
        {R"({"id":"a","name":null,"symbol":"star","values":{}})", "\"name\""},
        {R"({"id":"a","name":"A","symbol":"star","values":[]})", "\"values\""},
        {R"({"id":"a","name":"A","symbol":"star","values":{"pressVolume":0.5}})", "\"values\""},
        {R"({"id":"a","name":"A","symbol":"star","values":{"x":{"bool":{"_0":1}}}})", "\"bool\""},
        {R"(["a","A","star",{}])", "not a JSON object"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(FocusMode::fromJson(nlohmann::json::parse(c.json), &error), std::nullopt) << c.json;
        // Looks for the quoted member name inside the error, which leaves the rest of the wording
        // free to change.
        EXPECT_NE(error.find(c.named), std::string::npos) << c.json << ": " << error;
    }
}

} // namespace
} // namespace tocka
