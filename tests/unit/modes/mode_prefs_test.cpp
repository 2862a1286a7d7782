/*
 * Checks the two directions between the preferences and mode values: ModePrefs::currentModeValues
 * reads them out as a field map, and ModePrefs::applyModeValues writes a map of changes into an
 * existing Prefs. The ripple is the special case, because a single text value carries either a
 * preset name or a whole look as JSON. The last test joins both directions and expects a custom
 * look to come back unchanged.
 */
#include <cmath>
#include <limits>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/modes/mode_prefs.h"
#include "tests/unit/modes/mode_test_support.h"

namespace tocka {
namespace {

using F = ModeField;

// A look no preset has, in colours of the user's own.
RippleSettings customLook() {
    // The size is what sets this look apart from playful. Different colours alone would not do,
    // since a preset is recognised without them.
    RippleSettings look = settings(RipplePreset::playful);
    look.size = 71;
    look.leftColor = "#112233";
    look.rightColor = "#445566";
    look.otherColor = "#778899";
    return look;
}

TEST(ModePrefs, ReadsTheNineFieldsWithTheRippleAsItsPresetOrItsWholeLook) {
    Prefs prefs;
    prefs.enabled = false;
    prefs.pressVolume = 0.61;
    prefs.releaseVolume = 0.2;
    prefs.scrollVolume = 0;
    prefs.rippleEnabled = true;
    prefs.ripple = settings(RipplePreset::subtle);
    prefs.ripple.leftColor = "#000000"; // colours do not count for the preset
    prefs.hapticsEnabled = true;
    prefs.petEnabled = false;
    prefs.quietOnCalls = false;
    const ModeFieldValues expected{
        {F::enabled, flag(false)},      {F::pressVolume, num(0.61)},    {F::releaseVolume, num(0.2)},
        {F::scrollVolume, num(0)},      {F::rippleEnabled, flag(true)}, {F::ripplePreset, txt("subtle")},
        {F::hapticsEnabled, flag(true)}, {F::petEnabled, flag(false)},  {F::quietOnCalls, flag(false)},
    };
    EXPECT_EQ(ModePrefs::currentModeValues(prefs), expected);

    prefs.ripple = customLook();
    const ModeValue look = ModePrefs::currentModeValues(prefs).at(F::ripplePreset);
    // Stops the test before the next line dereferences the pointer, which is null when the value
    // is not a text.
    ASSERT_NE(look.asText(), nullptr);
    // Compares decoded looks instead of JSON text, so the order of keys and the spelling of
    // numbers do not matter here.
    EXPECT_EQ(RippleSettings::fromJson(nlohmann::json::parse(*look.asText())), customLook());

    // A look that cannot be written as JSON gives no preset value at all.
    prefs.ripple.size = std::numeric_limits<double>::infinity();
    // An infinite size matches no preset, so the look would have to be written as JSON, which has
    // no infinity. The field is then absent from the map, not present with an empty text.
    EXPECT_FALSE(ModePrefs::currentModeValues(prefs).contains(F::ripplePreset));
}

TEST(ModePrefs, WritesEachChangeOnItsOwnAndIgnoresValuesOfTheWrongKind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        ModeFieldValues changes;
        std::function<void(Prefs&)> expect; // applied to the untouched preferences
    };
    const Case cases[] = {
        {"volumes clamped to 0...1",
         {{F::pressVolume, num(1.4)}, {F::releaseVolume, num(-0.3)}, {F::scrollVolume, num(nan)}},
         [](Prefs& p) {
             p.pressVolume = 1;
             p.releaseVolume = 0;
             // NaN is neither below 0 nor above 1, so plain range checks would let it through. The
             // expected result is 0, which is silence.
             p.scrollVolume = 0;
         }},
        {"flags as they are",
         {{F::enabled, flag(false)}, {F::petEnabled, flag(true)}, {F::quietOnCalls, flag(false)}},
         [](Prefs& p) {
             p.enabled = false;
             p.petEnabled = true;
             p.quietOnCalls = false;
         }},
        {"wrong kinds ignored",
         {{F::enabled, num(0)},
          {F::pressVolume, flag(true)},
          {F::ripplePreset, num(1)},
          {F::hapticsEnabled, txt("on")}},
         [](Prefs&) {}},
        {"a preset keeps the user's colours",
         {{F::ripplePreset, txt("recording")}},
         [](Prefs& p) {
             RippleSettings look = settings(RipplePreset::recording);
             // The colours are taken from p before p.ripple is overwritten below; after that
             // assignment the user's own colours would be gone.
             look.leftColor = p.ripple.leftColor;
             look.rightColor = p.ripple.rightColor;
             look.otherColor = p.ripple.otherColor;
             p.ripple = look;
         }},
        {"a whole look replaces the ripple, colours included",
         {{F::ripplePreset, txt(writeJson(customLook().toJson()).value())}},
         [](Prefs& p) { p.ripple = customLook(); }},
        {"a text that is no look leaves the ripple", {{F::ripplePreset, txt("{\"style\":\"ring\"")}}, [](Prefs&) {}},
        {"an unknown preset name leaves the ripple", {{F::ripplePreset, txt("Recording")}}, [](Prefs&) {}},
    };
    Prefs user;
    // A colour of the user's own lets the preset case notice if applying a preset brings in that
    // preset's colours.
    user.ripple.leftColor = "#ABCDEF";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case keeps one case from affecting the next. Comparing whole Prefs
        // objects also catches a write to a field that the changes did not name.
        Prefs written = user;
        ModePrefs::applyModeValues(c.changes, written);
        Prefs expected = user;
        c.expect(expected);
        EXPECT_EQ(written, expected);
    }
}

TEST(ModePrefs, ACustomLookReadAndWrittenBackIsTheSameLook) {
    Prefs before;
    before.ripple = customLook();
    const ModeFieldValues read = ModePrefs::currentModeValues(before);
    Prefs after;
    // Starts from a different look, so the final comparison passes only if the size, style and
    // colours were really replaced.
    after.ripple = settings(RipplePreset::recording);
    ModePrefs::applyModeValues({{F::ripplePreset, read.at(F::ripplePreset)}}, after);
    EXPECT_EQ(after.ripple, before.ripple);
}

} // namespace
} // namespace tocka
