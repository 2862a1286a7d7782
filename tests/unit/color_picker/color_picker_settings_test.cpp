/*
 * Checks that ColorPickerSettings survives encodeToolSettings followed by loadToolSettings, and
 * what a load does with incomplete or malformed records. A load takes the stored text and a
 * fallback record, and returns a record together with a failure text that is empty on success. The
 * equality operator is tested as well, because the round-trip checks depend on it.
 */
#include "core/color_picker/color_picker_settings.h"

#include <gtest/gtest.h>

#include "core/tools/tool_settings_record.h"

namespace tocka {
namespace {

// The format and the history differ from their defaults, hex and empty, so losing either in
// storage shows up. The markup in the palette name and the empty colour name must come back as
// typed.
ColorPickerSettings sample() {
    ColorPickerSettings s;
    s.hotKey = HotKeySpec{8, 6144, "Ctrl+Alt+C"};
    s.format = ColorFormat::cssHSL;
    s.history = {PickedColor(1, 0.5, 0, 0.5), PickedColor(0, 0, 1, 1)};
    s.palettes = {ColorPalette{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "Sea & <b>Sky</b>",
                               {PaletteColor{"Deep", PickedColor(0, 0.2, 0.4, 1)}, PaletteColor{"", PickedColor()}}}};
    return s;
}

TEST(ColorPickerSettingsTest, EveryFieldSurvivesStoringAndLoading) {
    const ColorPickerSettings s = sample();
    const std::optional<std::string> bytes = encodeToolSettings(s);
    ASSERT_TRUE(bytes);
    const RecordLoad<ColorPickerSettings> loaded = loadToolSettings(std::optional<std::string_view>(*bytes), ColorPickerSettings{});
    EXPECT_TRUE(loaded.failure.empty()) << loaded.failure;
    EXPECT_EQ(loaded.record, s);

    // A cleared hot key stays cleared.
    ColorPickerSettings cleared = s;
    cleared.hotKey.reset();
    // The fallback is s, which has a hot key. If a cleared key were treated as merely missing,
    // Ctrl+Alt+C would come back from the fallback and the comparison would fail.
    const auto clearedLoad = loadToolSettings(std::optional<std::string_view>(*encodeToolSettings(cleared)), s);
    EXPECT_EQ(clearedLoad.record, cleared);
}

TEST(ColorPickerSettingsTest, StoredRecordsLoadOverTheDefaults) {
    const ColorPickerSettings defaults;
    struct Case {
        const char* stored;
        bool usesDefaults; // the whole record falls back
        ColorFormat format;
        std::size_t historySize;
    };
    // A missing top-level member is filled in, but one that is present and malformed rejects the
    // whole record. This reaches into nested values: a hot key with only a key code, or a palette
    // without colours, is enough.
    const Case cases[] = {
        {R"({"format":"rgb"})", false, ColorFormat::rgb, 0},  // missing members take their defaults
        {R"({"format":"rgb","history":[{"red":1,"green":0,"blue":0,"alpha":1}],"palettes":[],"hotKey":null})", false,
         ColorFormat::rgb, 1},
        {R"({"format":"cmyk","history":[],"palettes":[]})", true, ColorFormat::hex, 0},            // unknown format
        {R"({"format":"hex","history":[{"red":"x","green":0,"blue":0,"alpha":1}]})", true, ColorFormat::hex, 0},
        {R"({"format":"hex","history":{},"palettes":[]})", true, ColorFormat::hex, 0},
        {R"({"format":"hex","hotKey":{"keyCode":8}})", true, ColorFormat::hex, 0},
        {R"({"format":"hex","palettes":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"A"}]})", true,
         ColorFormat::hex, 0},
    };
    for (const Case& c : cases) {
        const auto loaded = loadToolSettings(std::optional<std::string_view>(c.stored), defaults);
        // The failure text must be set exactly when the record falls back, so a caller can tell a
        // rejected record from one that holds default values.
        EXPECT_EQ(!loaded.failure.empty(), c.usesDefaults) << c.stored;
        EXPECT_EQ(loaded.record.format.format, c.format.format) << c.stored;
        EXPECT_EQ(loaded.record.history.size(), c.historySize) << c.stored;
    }
}

TEST(ColorPickerSettingsTest, EqualityLooksAtEveryField) {
    const ColorPickerSettings base = sample();
    // Each copy differs from base in one place, some of them deep inside a list, so an operator
    // that skips that place calls the pair equal and fails.
    std::vector<ColorPickerSettings> changed(5, base);
    changed[0].hotKey->display = "Ctrl+Alt+X";
    changed[1].format = ColorFormat::hex;
    changed[2].history[0].alpha = 0.4;
    changed[3].palettes[0].colors[1].name = "Named";
    changed[4].hotKey.reset();
    for (const ColorPickerSettings& c : changed) EXPECT_FALSE(c == base);
    // Two separately built samples must be equal, which rules out an operator that returns false
    // for everything.
    EXPECT_TRUE(sample() == base);
}

} // namespace
} // namespace tocka
