/*
 * Checks that the caption settings survive their JSON form and that incomplete or broken stored
 * text still loads as a usable record. Text goes through loadToolSettings, which falls back to the
 * defaults it is given.
 */
#include "core/captions/auto_captions_settings.h"

#include <gtest/gtest.h>

#include "core/tools/tool_settings_record.h"

namespace tocka {
namespace {

TEST(AutoCaptionsSettings, StoresAndLoads) {
    const AutoCaptionsSettings defaults;
    EXPECT_EQ(defaults.toJson().dump(), R"({"burnIn":false,"enabled":false,"localeID":null,"style":"classic"})");
    AutoCaptionsSettings chosen{true, true, CaptionStyle::bold, "en-US"};
    EXPECT_EQ(AutoCaptionsSettings::fromJson(chosen.toJson()), chosen);

    struct Case {
        const char* stored;
        AutoCaptionsSettings expected;
    };
    // A missing or unknown key costs nothing else, but a known key with a bad value discards the
    // whole record: the unknown style neon also loses the enabled:true beside it.
    const std::vector<Case> cases = {
        {R"({"enabled":true})", {true, false, CaptionStyle::classic, std::nullopt}},
        {R"({"enabled":true,"localeID":"en-GB","style":"brand"})", {true, false, CaptionStyle::brand, "en-GB"}},
        {R"({"localeID":null,"burnIn":true})", {false, true, CaptionStyle::classic, std::nullopt}},
        {R"({"style":"neon","enabled":true})", defaults},
        {R"({"localeID":42,"enabled":true})", defaults},
        {R"({"enabled":"yes"})", defaults},
        {R"([1,2])", defaults},
        {"not json", defaults},
        {R"({"enabled":true,"extra":1})", {true, false, CaptionStyle::classic, std::nullopt}},
    };
    for (const Case& c : cases) {
        const RecordLoad<AutoCaptionsSettings> load = loadToolSettings(std::optional<std::string_view>(c.stored), defaults);
        EXPECT_EQ(load.record, c.expected) << c.stored;
    }
}

} // namespace
} // namespace tocka
