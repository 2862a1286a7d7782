#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/agent/claude_hooks_file.h"

namespace tocka {
namespace {

using nlohmann::json;
using Kind = HookEditError::Kind;

const std::string kStop = "xdg-open 'tocka://agent?agent=claude&event=stop'";
const std::string kNeedsInput = "xdg-open 'tocka://agent?agent=claude&event=needs-input'";

// The file that install writes into an empty or missing file.
const std::string kFreshFile = "{\n"
                               "  \"hooks\" : {\n"
                               "    \"Notification\" : [\n"
                               "      {\n"
                               "        \"hooks\" : [\n"
                               "          {\n"
                               "            \"command\" : \"xdg-open 'tocka://agent?agent=claude&event=needs-input'\",\n"
                               "            \"type\" : \"command\"\n"
                               "          }\n"
                               "        ]\n"
                               "      }\n"
                               "    ],\n"
                               "    \"Stop\" : [\n"
                               "      {\n"
                               "        \"hooks\" : [\n"
                               "          {\n"
                               "            \"command\" : \"xdg-open 'tocka://agent?agent=claude&event=stop'\",\n"
                               "            \"type\" : \"command\"\n"
                               "          }\n"
                               "        ]\n"
                               "      }\n"
                               "    ]\n"
                               "  }\n"
                               "}\n";

// The new bytes of a `changed` result; fails the test for anything else.
std::string changedBytes(const HookEditResult& result) {
    const auto* edit = std::get_if<HookEdit>(&result);
    EXPECT_TRUE(edit && edit->kind == HookEdit::Kind::changed);
    return edit ? edit->bytes : std::string();
}

bool isUnchanged(const HookEditResult& result) { return result == HookEditResult(HookEdit::unchanged()); }

std::optional<Kind> errorKind(const HookEditResult& result) {
    const auto* error = std::get_if<HookEditError>(&result);
    return error ? std::optional<Kind>(error->kind) : std::nullopt;
}

json entry(const std::string& command) {
    json value = json::object();
    value["type"] = "command";
    value["command"] = command;
    return value;
}

TEST(ClaudeHooksFile, CommandsAndSnippet) {
    EXPECT_EQ(AgentHooks::claudeCommand(AgentEvent::stop), kStop);
    EXPECT_EQ(AgentHooks::claudeCommand(AgentEvent::needsInput), kNeedsInput);
    // The snippet is the fresh file's text without the final line feed.
    EXPECT_EQ(AgentHooks::claudeHooksSnippet() + "\n", kFreshFile);
    EXPECT_EQ(AgentHooks::jsonText(json{{"url", "https://a/b"}, {"n", 0.5}}), "{\n  \"n\" : 0.5,\n  \"url\" : \"https://a/b\"\n}");
}

TEST(ClaudeHooksFile, InstallIntoNothing) {
    for (const std::optional<std::string_view> bytes :
         {std::optional<std::string_view>(), std::optional<std::string_view>(""),
          std::optional<std::string_view>(" \r\n\t\n")}) {
        EXPECT_EQ(changedBytes(ClaudeHooksFile::install(bytes)), kFreshFile);
    }
    EXPECT_TRUE(ClaudeHooksFile::isInstalled(kFreshFile));
    EXPECT_TRUE(isUnchanged(ClaudeHooksFile::install(kFreshFile)));
    EXPECT_FALSE(ClaudeHooksFile::isInstalled(std::nullopt));
}

// Installing keeps every value; removing afterwards gives the original values back.
TEST(ClaudeHooksFile, InstallAndRemoveKeepEveryOtherValue) {
    const std::string files[] = {
        R"({"model":"opus","env":{"PATH":"/usr/bin:/bin"},"n":[1.5,-0,1e300,18446744073709551615,-9223372036854775808,0.1,2.50,1E2],
            "s":"caf\u00e9 \ud83d\ude00 \/ \"q\" \u0000","t":true,"z":null,"empty":{},"list":[]})",
        "{\r\n  \"permissions\": {\"allow\": [\"Bash(ls)\"]},\r\n  \"hooks\": {\r\n    \"PreToolUse\": [{\"matcher\": \"Bash\", \"hooks\": [{\"type\": \"command\", \"command\": \"echo hi\"}]}]\r\n  }\r\n}\r\n",
        R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"say done"}]},"odd",{"matcher":"x"}]}})",
    };
    for (const std::string& before : files) {
        const json original = json::parse(before);
        const std::string installed = changedBytes(ClaudeHooksFile::install(before));
        ASSERT_FALSE(installed.empty()) << before;
        EXPECT_TRUE(installed.ends_with("}\n"));
        EXPECT_TRUE(ClaudeHooksFile::isInstalled(installed));
        EXPECT_TRUE(isUnchanged(ClaudeHooksFile::install(installed)));

        json withoutHooks = json::parse(installed);
        json originalWithoutHooks = original;
        withoutHooks.erase("hooks");
        originalWithoutHooks.erase("hooks");
        EXPECT_EQ(withoutHooks, originalWithoutHooks) << before;

        const std::string removed = changedBytes(ClaudeHooksFile::remove(installed));
        EXPECT_EQ(json::parse(removed), original) << before;
        EXPECT_FALSE(ClaudeHooksFile::isInstalled(removed));
        EXPECT_TRUE(isUnchanged(ClaudeHooksFile::remove(removed)));
    }
}

TEST(ClaudeHooksFile, ForeignGroupsStayFirst) {
    const json foreign = json{{"hooks", json::array({entry("say done")})}};
    const json before = {{"hooks", {{"Stop", json::array({foreign})}}}};
    const json after = json::parse(changedBytes(ClaudeHooksFile::install(before.dump())));
    EXPECT_EQ(after["hooks"]["Stop"], json::array({foreign, ClaudeHooksFile::hookGroup(AgentEvent::stop)}));
    EXPECT_EQ(after["hooks"]["Notification"], json::array({ClaudeHooksFile::hookGroup(AgentEvent::needsInput)}));
}

TEST(ClaudeHooksFile, OnlyMissingEventIsAdded) {
    const json before = {{"hooks", {{"Stop", json::array({ClaudeHooksFile::hookGroup(AgentEvent::stop)})}}}};
    EXPECT_FALSE(ClaudeHooksFile::isInstalled(before.dump()));
    const json after = json::parse(changedBytes(ClaudeHooksFile::install(before.dump())));
    EXPECT_EQ(after["hooks"]["Stop"], before["hooks"]["Stop"]);
    EXPECT_EQ(after["hooks"]["Notification"].size(), 1u);
}

TEST(ClaudeHooksFile, RemoveTakesOnlyTockaEntries) {
    struct Case {
        const char* name;
        std::string before;
        std::string expected;
    };
    const std::string stop = json(kStop).dump();
    const std::string edited = json("open -g 'tocka://agent?agent=claude&event=notification' --flag").dump();
    const Case cases[] = {
        {"a group with a foreign and a tocka entry keeps the foreign one",
         R"({"hooks":{"Stop":[{"matcher":"*","hooks":[{"command":"say done"},{"command":)" + stop + "}]}]}}",
         R"({"hooks":{"Stop":[{"matcher":"*","hooks":[{"command":"say done"}]}]}})"},
        {"an edited command still holding the link goes, under any event",
         R"({"hooks":{"PostToolUse":[{"hooks":[{"command":)" + edited +
             R"(}]}],"Stop":[{"hooks":[{"command":"say done"}]}]}})",
         R"({"hooks":{"Stop":[{"hooks":[{"command":"say done"}]}]}})"},
        {"only tocka's hooks: \"hooks\" goes, other settings stay", R"({"theme":"dark",)" + kFreshFile.substr(1),
         R"({"theme":"dark"})"},
        {"entries of other shapes and non-array events stay",
         R"({"hooks":{"Stop":[{"hooks":[1,{},{"command":)" + stop + R"(}]},"text"],"Odd":{"x":1}}})",
         R"({"hooks":{"Stop":[{"hooks":[1,{}]},"text"],"Odd":{"x":1}}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::parse(changedBytes(ClaudeHooksFile::remove(c.before))), json::parse(c.expected)) << c.name;
}

TEST(ClaudeHooksFile, EditedCommandDoesNotCountAsInstalled) {
    json file = json::parse(kFreshFile);
    file["hooks"]["Stop"][0]["hooks"][0]["command"] = kStop + " &";
    EXPECT_FALSE(ClaudeHooksFile::isInstalled(file.dump()));
}

TEST(ClaudeHooksFile, UnexpectedShapesAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        Kind install;
        std::optional<Kind> remove; // none: remove goes on as with any other file
        std::string eventName = {};
    };
    const Case cases[] = {
        {"not JSON", "settings", Kind::notJSONObject, Kind::notJSONObject},
        {"truncated", "{\"a\": 1", Kind::notJSONObject, Kind::notJSONObject},
        {"an array", "[1, 2]", Kind::notJSONObject, Kind::notJSONObject},
        {"a string", "\"x\"", Kind::notJSONObject, Kind::notJSONObject},
        {"null", "null", Kind::notJSONObject, Kind::notJSONObject},
        {"invalid UTF-8", "{\"a\": \"\xFF\"}", Kind::notJSONObject, Kind::notJSONObject},
        {"byte order mark", "\xEF\xBB\xBF{}", Kind::notJSONObject, Kind::notJSONObject},
        {"raw line break in a string", "{\"a\": \"x\r\ny\"}", Kind::notJSONObject, Kind::notJSONObject},
        {"hooks an array", R"({"hooks": []})", Kind::hooksNotObject, std::nullopt},
        {"hooks null", R"({"hooks": null})", Kind::hooksNotObject, std::nullopt},
        {"Stop an object", R"({"hooks": {"Stop": {}}})", Kind::eventNotArray, std::nullopt, "Stop"},
        {"Notification null, Stop served",
         json{{"hooks", {{"Stop", {ClaudeHooksFile::hookGroup(AgentEvent::stop)}}, {"Notification", nullptr}}}}.dump(),
         Kind::eventNotArray, std::nullopt, "Notification"},
    };
    for (const auto& c : cases) {
        const auto installed = ClaudeHooksFile::install(c.bytes);
        EXPECT_EQ(errorKind(installed), c.install) << c.name;
        if (const auto* error = std::get_if<HookEditError>(&installed)) {
            EXPECT_EQ(error->eventName, c.eventName) << c.name;
            EXPECT_FALSE(error->description().empty()) << c.name;
        }
        EXPECT_EQ(errorKind(ClaudeHooksFile::remove(c.bytes)), c.remove) << c.name;
        EXPECT_FALSE(ClaudeHooksFile::isInstalled(c.bytes)) << c.name;
    }
    // Removal still takes tocka's entries around a member of the wrong shape.
    const std::string oddNotification = std::string(R"({"hooks":{"Notification":null,"Stop":[)") +
                                        ClaudeHooksFile::hookGroup(AgentEvent::stop).dump() + "]}}";
    EXPECT_EQ(json::parse(changedBytes(ClaudeHooksFile::remove(oddNotification))),
              json::parse(R"({"hooks":{"Notification":null}})"));
}

TEST(ClaudeHooksFile, ValuesThatCannotBeWrittenBackAreRefused) {
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "[";
    for (int i = 0; i < 600; ++i) deep += "]";
    struct Case {
        const char* name;
        std::string bytes;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"duplicate key", R"({"a": 1, "a": 2})", "\"a\" appears twice"},
        {"duplicate key deeper", R"({"env": {"X": "1", "X": "1"}})", "\"X\" appears twice"},
        {"integer beyond 64 bits", R"({"n": 123456789012345678901234})", "123456789012345678901234"},
        {"beyond double precision", R"({"n": 0.1000000000000000000001})", "cannot be written back"},
        {"overflows a double", R"({"n": 1e400})", "1e400"},
        {"underflows to zero", R"({"n": 1e-400})", "1e-400"},
        {"nested too deeply", "{\"a\": " + deep + "}", "nested"},
    };
    for (const auto& c : cases) {
        const auto installed = ClaudeHooksFile::install(c.bytes);
        ASSERT_EQ(errorKind(installed), Kind::valuesNotKept) << c.name;
        EXPECT_NE(std::get<HookEditError>(installed).description().find(c.reasonPart), std::string::npos)
            << c.name << ": " << std::get<HookEditError>(installed).description();
    }
    // Nothing to rewrite, nothing refused: already installed, or nothing of tocka's to remove.
    json served = json::parse(kFreshFile);
    const std::string withDuplicate = served.dump().insert(1, R"("a":1,"a":2,)");
    EXPECT_TRUE(isUnchanged(ClaudeHooksFile::install(withDuplicate)));
    EXPECT_TRUE(ClaudeHooksFile::isInstalled(withDuplicate));
    EXPECT_EQ(errorKind(ClaudeHooksFile::remove(withDuplicate)), Kind::valuesNotKept);
    EXPECT_TRUE(isUnchanged(ClaudeHooksFile::remove(R"({"a": 1, "a": 2})")));
}

} // namespace
} // namespace tocka
