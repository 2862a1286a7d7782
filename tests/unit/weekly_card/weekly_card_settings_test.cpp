/*
 * Checks the settings of the weekly card, a theme and a switch for the mark, in their stored form.
 * Theme names must match exactly, stored records are laid over the defaults, and encoding followed
 * by reading gives back equal settings.
 */
#include "core/weekly_card/weekly_card_settings.h"

#include <string>

#include <gtest/gtest.h>

#include "core/tools/tool_settings_record.h"

namespace tocka {
namespace {

TEST(WeeklyCardSettingsTest, ThemesInPickerOrderWithRawValuesAndTitles) {
    const struct {
        WeeklyCardTheme theme;
        const char* raw;
        const char* title;
    } rows[] = {
        {WeeklyCardTheme::cream, "cream", "Cream"},
        {WeeklyCardTheme::midnight, "midnight", "Midnight"},
        {WeeklyCardTheme::cobalt, "cobalt", "Cobalt"},
        {WeeklyCardTheme::mint, "mint", "Mint"},
    };
    // Checked before the loop indexes both arrays together. A theme added without a row here stops
    // the test instead of going unchecked.
    ASSERT_EQ(kWeeklyCardThemeAllCases.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(kWeeklyCardThemeAllCases[i], rows[i].theme);
        EXPECT_EQ(toRaw(rows[i].theme), rows[i].raw);
        EXPECT_EQ(fromRaw<WeeklyCardTheme>(rows[i].raw), rows[i].theme);
        EXPECT_EQ(title(rows[i].theme), rows[i].title);
    }
    // Lookup neither folds case nor trims: the title "Cream" and "cobalt " with a trailing space
    // are both unknown.
    for (const char* raw : {"Cream", "", "cobalt ", "orange"}) EXPECT_EQ(fromRaw<WeeklyCardTheme>(raw), std::nullopt) << raw;
}

TEST(WeeklyCardSettingsTest, StoredRecordsLoadOverTheDefaults) {
    const WeeklyCardSettings defaults;
    // Pins the default values themselves, since the rows below compare against them and would
    // otherwise follow any change unnoticed.
    EXPECT_EQ(defaults, (WeeklyCardSettings{WeeklyCardTheme::cream, true}));
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        WeeklyCardSettings expected;
        bool fails;
    };
    // A missing member is no failure, but a bad one discards the whole record: the "neon" row
    // stores showMark as false and still loads as true, from the defaults. The caller gets usable
    // settings either way and learns of the problem from the failure text.
    const Case cases[] = {
        {"nothing stored", std::nullopt, defaults, false},
        {"both members", R"({"theme":"cobalt","showMark":false})", {WeeklyCardTheme::cobalt, false}, false},
        {"a missing member takes its default", R"({"theme":"mint"})", {WeeklyCardTheme::mint, true}, false},
        {"an unknown theme leaves the defaults", R"({"theme":"neon","showMark":false})", defaults, true},
        {"a mark that is not a boolean", R"({"theme":"mint","showMark":"no"})", defaults, true},
        {"not JSON", "{theme", defaults, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordLoad<WeeklyCardSettings> load = loadToolSettings(
            c.stored ? std::optional<std::string_view>(*c.stored) : std::nullopt, defaults);
        EXPECT_EQ(load.record, c.expected);
        EXPECT_EQ(!load.failure.empty(), c.fails) << load.failure;
    }
}

TEST(WeeklyCardSettingsTest, EncodesBothMembersAndReadsThemBack) {
    // Runs through every theme with the mark on and off, eight combinations for the four themes.
    for (WeeklyCardTheme theme : kWeeklyCardThemeAllCases) {
        for (bool mark : {true, false}) {
            const WeeklyCardSettings settings{theme, mark};
            const nlohmann::json json = settings.toJson();
            EXPECT_EQ(json, (nlohmann::json{{"theme", toRaw(theme)}, {"showMark", mark}}));
            EXPECT_EQ(WeeklyCardSettings::fromJson(json), settings);
        }
    }
    std::string error;
    // Unlike loading over defaults, fromJson fills in nothing: without a theme it returns nullopt
    // and names the missing member in the error.
    EXPECT_EQ(WeeklyCardSettings::fromJson(nlohmann::json{{"showMark", true}}, &error), std::nullopt);
    EXPECT_EQ(error, "member \"theme\" is missing");
}

} // namespace
} // namespace tocka
