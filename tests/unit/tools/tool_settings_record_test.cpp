/*
 * Checks how a tool's settings are keyed, loaded over defaults and encoded, using the sample
 * record. Loading returns a record together with a failure text: a good or absent value leaves the
 * text empty, and a bad one gives the passed defaults plus a reason. Encoding gives either bytes
 * that load back to the same record or no bytes at all.
 */
#include "core/tools/tool_settings_record.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/tools/sample_tool_settings.h"

namespace tocka {
namespace {

using testing::SampleToolSettings;
using nlohmann::json;

// Starts from the sample defaults and applies one change, so a case spells out only what differs
// from them.
SampleToolSettings with(auto change) {
    SampleToolSettings s;
    change(s);
    return s;
}

TEST(ToolSettingsRecordTest, KeysAreMadeFromTheToolId) {
    EXPECT_EQ(toolSettingsKey("keep-awake"), "tool.keep-awake");
    // The second function takes the finished key, not the tool id, and adds its suffix to that.
    EXPECT_EQ(unreadableToolSettingsKey("tool.keep-awake"), "tool.keep-awake.unreadable");
}

TEST(ToolSettingsRecordTest, StoredValuesAreLaidOverTheDefaultsOneLevelDeep) {
    struct Case {
        const char* name;
        std::string stored;
        SampleToolSettings expected;
    };
    const Case cases[] = {
        {"a missing member takes its default",
         R"({"enabled":true,"level":0.25,"hotKey":null,"nested":{"keyCode":2,"modifiers":512,"display":"Shift+D"}})",
         with([](auto& s) {
             // The stored object has no count or note, so count stays 3 and note stays empty. The
             // null hot key is different from a missing one: it clears the default.
             s.enabled = true;
             s.level = 0.25;
             s.hotKey.reset();
             s.nested = HotKeySpec{2, 512, "Shift+D"};
         })},
        {"a stored null clears an optional with a default", R"({"hotKey":null})",
         with([](auto& s) { s.hotKey.reset(); })},
        {"an absent optional takes the default's value", R"({"count":5})", with([](auto& s) { s.count = 5; })},
        {"a nested record is taken whole", R"({"hotKey":{"keyCode":7,"modifiers":4096,"display":"Ctrl+X"}})",
         with([](auto& s) { s.hotKey = HotKeySpec{7, 4096, "Ctrl+X"}; })},
        {"unknown members are ignored", R"({"count":2,"retired":{"a":1}})", with([](auto& s) { s.count = 2; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordLoad<SampleToolSettings> loaded =
            loadToolSettings(std::optional<std::string_view>(c.stored), SampleToolSettings{});
        EXPECT_EQ(loaded.failure, "");
        EXPECT_EQ(loaded.record, c.expected);
    }
}

TEST(ToolSettingsRecordTest, AnythingThatFailsGivesTheCompleteDefaults) {
    // A count of 11 differs from the built-in 3, so the comparison below proves that the passed
    // defaults come back and not a freshly made record.
    const SampleToolSettings defaults = with([](auto& s) { s.count = 11; });
    const char* stored[] = {
        R"({"enabled":true,"count":"7"})",                              // wrong type for a number
        R"({"enabled":true,"nested":{"keyCode":2,"modifiers":512}})",   // nested record lacks a member
        R"({"enabled":true,"hotKey":{"keyCode":-1,"modifiers":0,"display":""}})", // bad deep inside
        R"([{"enabled":true}])",                                         // not an object
        R"("text")",
        "plain text",
        "",
    };
    // The first three values hold a valid "enabled":true that must not leak into the result. The
    // empty string counts as a stored value that fails, unlike std::nullopt further down.
    for (const char* bytes : stored) {
        SCOPED_TRACE(bytes);
        RecordLoad<SampleToolSettings> loaded = loadToolSettings(std::optional<std::string_view>(bytes), defaults);
        EXPECT_EQ(loaded.record, defaults);
        EXPECT_NE(loaded.failure, "");
    }

    RecordLoad<SampleToolSettings> none = loadToolSettings(std::nullopt, defaults);
    EXPECT_EQ(none.record, defaults);
    EXPECT_EQ(none.failure, ""); // nothing stored is no failure
}

TEST(ToolSettingsRecordTest, EncodingWritesClearedOptionalsAsNullSoTheyStayCleared) {
    const SampleToolSettings cleared = with([](auto& s) {
        s.hotKey.reset();
        s.note = "kept";
    });
    const std::optional<std::string> bytes = encodeToolSettings(cleared);
    ASSERT_TRUE(bytes);
    const json object = json::parse(*bytes);
    // If the member were left out instead of written as null, the next load would fill in the
    // default hot key and undo the clearing.
    ASSERT_TRUE(object.contains("hotKey"));
    EXPECT_TRUE(object["hotKey"].is_null());
    EXPECT_EQ(*bytes, object.dump()); // compact, no extra white space

    EXPECT_EQ(loadToolSettings(std::optional<std::string_view>(*bytes), SampleToolSettings{}).record, cleared);
}

TEST(ToolSettingsRecordTest, ARecordThatCannotBeEncodedGivesNoBytes) {
    // JSON has no NaN, and nlohmann's dump writes it as null. Such bytes would fail the number
    // check for level on the next load and cost the user the whole record, so encoding must
    // refuse.
    EXPECT_EQ(encodeToolSettings(with([](auto& s) { s.level = std::numeric_limits<double>::quiet_NaN(); })),
              std::nullopt);
    // The bytes ff and fe cannot occur in UTF-8, and dump throws on them by default; the caller
    // must see an empty result instead.
    EXPECT_EQ(encodeToolSettings(with([](auto& s) { s.note = std::string("\xff\xfe"); })), std::nullopt);
}

} // namespace
} // namespace tocka
