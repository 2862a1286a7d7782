/*
 * Pins how the keyboard sound settings are written to JSON and read back, by two routes of
 * different tolerance. fromJson is strict: a missing or wrongly typed member makes it fail and is
 * named in the error text. loadToolSettings starts from a default record, so absent members are
 * filled in, while a wrong type or unusable text gives the defaults as a whole.
 */
#include "core/keyboard_sounds/keyboard_sounds_settings.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/tools/tool_settings_record.h"

namespace tocka {
namespace {

// Keeps just the record of the load result. Passing nullopt stands for nothing having been stored.
KeyboardSoundsSettings loaded(std::optional<std::string_view> stored) {
    return loadToolSettings(stored, KeyboardSoundsSettings{}).record;
}

TEST(KeyboardSoundsSettingsTest, DefaultsEncodeAllFiveMembers) {
    const KeyboardSoundsSettings defaults;
    EXPECT_EQ(defaults.toJson(), nlohmann::json::parse(R"({"enabled":false,"profile":"soft-tactile","volume":0.5,
                                                           "distinctKeys":true,"variation":0.5})"));
    EXPECT_EQ(KeyboardSoundsSettings::fromJson(defaults.toJson()), defaults);

    const KeyboardSoundsSettings edited{true, "thock", 0.25, false, 0.75};
    EXPECT_EQ(KeyboardSoundsSettings::fromJson(edited.toJson()), edited);
}

struct LoadCase {
    const char* name;
    const char* stored;
    KeyboardSoundsSettings expected;
};

// An expected value of {} is the default record. In the wrong-type rows it shows that valid
// neighbours are lost too: enabled is stored as true beside the volume "loud", yet the result has
// enabled false.
const LoadCase kLoadCases[] = {
    {"missing members take their defaults", R"({"enabled":true})", {true, "soft-tactile", 0.5, true, 0.5}},
    {"an unknown profile id is kept as stored", R"({"profile":"no-such-board"})", {false, "no-such-board", 0.5, true, 0.5}},
    {"levels are not limited on load", R"({"volume":1.7,"variation":-0.4})", {false, "soft-tactile", 1.7, true, -0.4}},
    {"whole numbers are numbers", R"({"volume":1,"variation":0})", {false, "soft-tactile", 1.0, true, 0.0}},
    {"other members are ignored", R"({"distinctKeys":false,"future":[1,2]})", {false, "soft-tactile", 0.5, false, 0.5}},
    {"a volume of the wrong type loses the whole record", R"({"enabled":true,"volume":"loud"})", {}},
    {"a switch written as a number loses the whole record", R"({"enabled":1,"profile":"thock"})", {}},
    {"a profile that is not a string loses the whole record", R"({"enabled":true,"profile":null})", {}},
    {"stored data that is no object gives the defaults", R"(["enabled"])", {}},
    {"stored data that is no JSON gives the defaults", "{enabled: true", {}},
};

TEST(KeyboardSoundsSettingsTest, LoadsOverTheDefaults) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loaded(std::string_view(c.stored)), c.expected);
    }
    EXPECT_EQ(loaded(std::nullopt), KeyboardSoundsSettings{});
}

TEST(KeyboardSoundsSettingsTest, StrictDecoderNamesTheMemberThatFailed) {
    std::string error;
    // Gaps that loadToolSettings would fill are errors here, and the search includes the quotes so
    // that it matches a member name.
    EXPECT_FALSE(KeyboardSoundsSettings::fromJson(nlohmann::json::parse(R"({"enabled":true})"), &error));
    EXPECT_NE(error.find("\"distinctKeys\""), std::string::npos) << error;
    // All five members are present this time, so the boolean volume is the one thing left to
    // reject.
    EXPECT_FALSE(KeyboardSoundsSettings::fromJson(
        nlohmann::json::parse(R"({"enabled":true,"profile":"x","volume":true,"distinctKeys":true,"variation":0})"),
        &error));
    EXPECT_NE(error.find("\"volume\""), std::string::npos) << error;
}

} // namespace
} // namespace tocka
