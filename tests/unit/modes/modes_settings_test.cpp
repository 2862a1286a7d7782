/*
 * Checks the stored record of the modes tool: the mode state, edited built-ins, custom modes and
 * hot keys. ModesSettings::fromJson is strict and refuses a record with a missing or malformed
 * member, while loadToolSettings takes stored text, fills gaps from the defaults and reports a
 * failure instead of throwing away the result silently. Members the record does not know are kept
 * in otherMembers and written out again.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/modes/modes_settings.h"
#include "core/tools/tool_settings_record.h"
#include "tests/unit/modes/mode_test_support.h"

namespace tocka {
namespace {

// Fills all four known members, so that a round trip or a spoiled copy has something to lose in
// each. The applied 0.4 agrees with the pressVolume of the custom mode that is active.
ModesSettings sample() {
    ModesSettings record;
    record.state.activeID = "custom-0a1b2c3d";
    record.state.saved = {{"pressVolume", num(0.6)}};
    record.state.applied = {{"pressVolume", num(0.4)}};
    // A copy, so the edit below does not reach the built-in mode itself.
    FocusMode code = *FocusMode::builtIn("code");
    code.setValue(num(0.5), ModeField::scrollVolume);
    record.edited = {code};
    record.custom = {
        FocusMode("custom-0a1b2c3d", "Deep & quiet", "book", ModeFieldValues{{ModeField::pressVolume, num(0.4)}})};
    record.hotKeys = {{"code", HotKeySpec{8, 6144, "Ctrl+Alt+C"}},
                      {"custom-gone", HotKeySpec{11, 4096, "Ctrl+B"}}}; // names no mode: kept
    return record;
}

TEST(ModesSettings, RoundTripsEveryMemberAndKeepsMembersItDoesNotKnow) {
    ModesSettings record = sample();
    // nlohmann::json reads a list of name and value pairs as an object, so this is
    // {"favourites":["code"]}.
    record.otherMembers = {{"favourites", {"code"}}};
    const nlohmann::json json = record.toJson();
    EXPECT_EQ(json.at("hotKeys").at("code"),
              (nlohmann::json{{"keyCode", 8}, {"modifiers", 6144}, {"display", "Ctrl+Alt+C"}}));
    EXPECT_EQ(json.at("state").at("activeID"), "custom-0a1b2c3d");

    std::string error;
    const std::optional<ModesSettings> back = ModesSettings::fromJson(json, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, record);
    EXPECT_EQ(back->hotKeys.size(), 2u);
    EXPECT_EQ(back->otherMembers, (nlohmann::json{{"favourites", {"code"}}}));
    // Equal JSON shows that "favourites" went back to the top level of the record, beside the
    // known members.
    EXPECT_EQ(back->toJson(), json);
}

TEST(ModesSettings, RefusesARecordWithAMemberOfTheWrongForm) {
    const nlohmann::json good = sample().toJson();
    struct Case {
        const char* what;
        // Damages one place in a valid record, so an error can come from nowhere else.
        std::function<void(nlohmann::json&)> spoil;
        const char* named; // part of the error
    };
    const Case cases[] = {
        {"no state", [](nlohmann::json& j) { j.erase("state"); }, "\"state\" is missing"},
        {"state not an object", [](nlohmann::json& j) { j["state"] = 3; }, "state"},
        {"edited not a list", [](nlohmann::json& j) { j["edited"] = nlohmann::json::object(); }, "\"edited\""},
        {"a custom mode without a name", [](nlohmann::json& j) { j["custom"][0].erase("name"); }, "\"name\""},
        {"hot keys a list", [](nlohmann::json& j) { j["hotKeys"] = nlohmann::json::array(); }, "\"hotKeys\""},
        {"a hot key without its display", [](nlohmann::json& j) { j["hotKeys"]["code"].erase("display"); }, "hotKeys"},
        {"not an object", [](nlohmann::json& j) { j = "modes"; }, "not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils its own copy, which keeps `good` valid for the next one.
        nlohmann::json json = good;
        c.spoil(json);
        std::string error;
        EXPECT_FALSE(ModesSettings::fromJson(json, &error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST(ModesSettings, AStoredRecordLackingMembersLoadsOverTheDefaults) {
    // Stored before hot keys existed, with a member of a newer tocka.
    const RecordLoad<ModesSettings> load = loadToolSettings(
        std::optional<std::string_view>(
            R"({"state":{"activeID":"focus","saved":{},"applied":{}},"custom":[],"edited":[],"pinned":true})"),
        ModesSettings{});
    EXPECT_TRUE(load.failure.empty()) << load.failure;
    EXPECT_EQ(load.record.state.activeID, "focus");
    // The text has no "hotKeys", which fromJson alone would have to deal with; here the empty
    // default takes its place.
    EXPECT_TRUE(load.record.hotKeys.empty());
    EXPECT_EQ(load.record.toJson().at("pinned"), true);

    const RecordLoad<ModesSettings> broken =
        loadToolSettings(std::optional<std::string_view>(R"({"custom":[{"id":"x"}]})"), ModesSettings{});
    // The missing "state" is covered by the defaults, but the custom mode has no name, and that
    // fails the load. The record then equals the defaults as a whole, with no part of the bad text
    // in it.
    EXPECT_FALSE(broken.failure.empty());
    EXPECT_EQ(broken.record, ModesSettings{});
}

} // namespace
} // namespace tocka
