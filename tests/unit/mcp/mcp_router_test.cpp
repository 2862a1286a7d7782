/*
 * Checks the path from a raw request body to what the caller has to do with it, and the tool
 * catalogue behind that path. MCPRouter::handle returns a finished reply, a bare acceptance, or a
 * tool call with its name and arguments for the caller to carry out. Small helpers build request
 * bodies and the exact reply bytes, so the table compares complete outcomes. The catalogue tests
 * then fix the tool order, the JSON specs, the rule for mode ids and the shapes of tool results.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/mcp/json_rpc.h"
#include "core/mcp/mcp_router.h"
#include "core/mcp/tool_catalogue.h"

namespace tocka {
namespace {

// initializeResult writes this same 1.2 into serverInfo as a literal, so the two must change
// together.
const std::string kVersion = "1.2";

// The id and params are pasted in as raw JSON, so a string id needs its own quotes: "\"a/b\"" is a
// string and "7" a number. An empty id leaves the key out and makes a notification; empty params
// leave out that key too.
std::string request(const std::string& id, const std::string& method, const std::string& params = "") {
    std::string body = R"({"jsonrpc":"2.0",)";
    if (!id.empty()) body += R"("id":)" + id + ",";
    body += R"("method":")" + method + "\"";
    if (!params.empty()) body += R"(,"params":)" + params;
    return body + "}";
}

// The fixed id 1 matches the one that callTool expects.
std::string call(const std::string& params) { return request("1", "tools/call", params); }

MCPDispatch reply(std::string bytes) { return MCPReply{std::move(bytes)}; }

// The id is raw JSON text here as well, with "null" for an error that has no id. The message goes
// through the encoder so that its escapes match those of the real reply. The keys are typed in
// alphabetical order because the comparison is by bytes.
std::string error(const std::string& id, int code, const std::string& message) {
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":)" + JSONValue::string(message).encoded() +
           R"(},"id":)" + id + R"(,"jsonrpc":"2.0"})";
}

// The instructions come from the router itself, so a change of their wording does not break these
// cases, while a change to any other part of the result does.
std::string initializeResult(const std::string& id, const std::string& version) {
    return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)" +
           R"("instructions":)" + JSONValue::string(std::string(MCPRouter::instructions)).encoded() +
           R"(,"protocolVersion":")" + version + R"(","serverInfo":{"name":"tocka","title":"tocka","version":"1.2"}}})";
}

// The empty default map is the expected outcome both for absent arguments and for null ones.
MCPDispatch callTool(const char* name, std::map<std::string, JSONValue> arguments = {}) {
    return MCPCallTool{JSONValue::number(1), name, std::move(arguments)};
}

constexpr int kInvalidParams = JSONRPCErrorCode::invalidParams;

TEST(MCPRouter, HandleTable) {
    struct Case {
        const char* name;
        std::string body;
        MCPDispatch expected;
    };
    // Where a body has two faults, the table fixes which one is reported: the tool name is looked
    // up before the arguments are checked, so "x" with an array gives "Unknown tool: x". A
    // tools/call without an id is accepted but yields no MCPCallTool, so nothing gets carried out.
    // Argument values are not judged at this stage: "Focus" and "../x" are passed on although
    // isValidModeID refuses both, which leaves that check to whoever performs the call.
    const std::vector<Case> cases = {
        // Bodies that are not requests.
        {"empty body", "", reply(error("null", -32700, "Parse error"))},
        {"a mebibyte of [", std::string(1048576, '['), reply(error("null", -32700, "Parse error"))},
        {"invalid UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":\"\xFF\",\"method\":\"ping\"}",
         reply(error("null", -32700, "Parse error"))},
        {"a batch", "[" + request("1", "ping") + "," + request("2", "ping") + "]",
         reply(error("null", -32600, "Batches and non-object messages are not supported"))},
        {"null id", request("null", "ping"), reply(error("null", -32600, "Invalid id"))},
        {"bool id", request("false", "ping"), reply(error("null", -32600, "Invalid id"))},
        {"array id", request("[1]", "ping"), reply(error("null", -32600, "Invalid id"))},
        {"object id", request("{\"a\":1}", "ping"), reply(error("null", -32600, "Invalid id"))},
        {"client response", R"({"jsonrpc":"2.0","id":3,"result":{}})", MCPAccepted{}},
        // Ids come back as sent.
        {"ping, integer id", request("7", "ping"), reply(R"({"id":7,"jsonrpc":"2.0","result":{}})")},
        {"ping, 1.0 id", request("1.0", "ping"), reply(R"({"id":1,"jsonrpc":"2.0","result":{}})")},
        {"ping, fraction id", request("2.5", "ping"), reply(R"({"id":2.5,"jsonrpc":"2.0","result":{}})")},
        {"ping, string id", request("\"a/b\"", "ping"), reply(R"({"id":"a/b","jsonrpc":"2.0","result":{}})")},
        // Notifications are never answered or performed.
        {"initialized", request("", "notifications/initialized"), MCPAccepted{}},
        {"cancelled", request("", "notifications/cancelled", "{}"), MCPAccepted{}},
        {"initialize as notification", request("", "initialize"), MCPAccepted{}},
        {"tools/call as notification", request("", "tools/call", R"({"name":"take_screenshot"})"), MCPAccepted{}},
        // initialize.
        {"initialize, known version", request("1", "initialize", R"({"protocolVersion":"2025-03-26"})"),
         reply(initializeResult("1", "2025-03-26"))},
        {"initialize, oldest version", request("\"i\"", "initialize", R"({"protocolVersion":"2024-11-05"})"),
         reply(initializeResult("\"i\"", "2024-11-05"))},
        {"initialize, unknown date", request("1", "initialize", R"({"protocolVersion":"2099-01-01"})"),
         reply(initializeResult("1", "2025-06-18"))},
        {"initialize, number version", request("1", "initialize", R"({"protocolVersion":2025})"),
         reply(initializeResult("1", "2025-06-18"))},
        {"initialize, no params", request("1", "initialize"), reply(initializeResult("1", "2025-06-18"))},
        {"initialize, array params", request("1", "initialize", R"(["2025-03-26"])"),
         reply(initializeResult("1", "2025-06-18"))},
        // Other methods.
        {"resources/list", request("1", "resources/list"),
         reply(error("1", -32601, "Method not found: resources/list"))},
        {"prompts/list", request("\"p\"", "prompts/list"), reply(error("\"p\"", -32601, "Method not found: prompts/list"))},
        {"method case matters", request("1", "Ping"), reply(error("1", -32601, "Method not found: Ping"))},
        // tools/call.
        {"no params", request("1", "tools/call"), reply(error("1", kInvalidParams, "Missing tool name"))},
        {"empty params", call("{}"), reply(error("1", kInvalidParams, "Missing tool name"))},
        {"array params", call(R"(["get_stats"])"), reply(error("1", kInvalidParams, "Missing tool name"))},
        {"name 5", call(R"({"name":5})"), reply(error("1", kInvalidParams, "Missing tool name"))},
        {"name in other case", call(R"({"name":"Get_Stats"})"),
         reply(error("1", kInvalidParams, "Unknown tool: Get_Stats"))},
        {"unknown name beats bad arguments", call(R"({"name":"x","arguments":[]})"),
         reply(error("1", kInvalidParams, "Unknown tool: x"))},
        {"array arguments", call(R"({"name":"set_mode","arguments":[]})"),
         reply(error("1", kInvalidParams, "arguments must be an object"))},
        {"string arguments", call(R"({"name":"set_mode","arguments":"focus"})"),
         reply(error("1", kInvalidParams, "arguments must be an object"))},
        {"null arguments", call(R"({"name":"set_mode","arguments":null})"), callTool("set_mode")},
        {"absent arguments", call(R"({"name":"get_stats"})"), callTool("get_stats")},
        {"set_mode Focus is passed on", call(R"({"name":"set_mode","arguments":{"mode":"Focus"}})"),
         callTool("set_mode", {{"mode", JSONValue::string("Focus")}})},
        {"set_mode ../x is passed on", call(R"({"name":"set_mode","arguments":{"mode":"../x","n":[1]}})"),
         callTool("set_mode", {{"mode", JSONValue::string("../x")}, {"n", JSONValue::array({JSONValue::number(1)})}})},
    };
    for (const auto& c : cases) {
        const MCPDispatch got = MCPRouter::handle(c.body, kVersion);
        // Null when the outcome is an acceptance or a tool call; the failure message adds the
        // received bytes just for replies.
        const auto* bytes = std::get_if<MCPReply>(&got);
        EXPECT_EQ(got, c.expected) << c.name << (bytes ? ": " + bytes->bytes : std::string());
    }
}

TEST(MCPRouter, ToolsListWhateverItsParams) {
    // Absent, object and array params must all give the full list; a cursor is ignored and does
    // not cause an error.
    for (const std::string& params : {std::string(), std::string(R"({"cursor":"x"})"), std::string("[]")}) {
        const MCPDispatch got = MCPRouter::handle(request("4", "tools/list", params), kVersion);
        // The bytes are taken with std::get and then decoded, so each stage has to hold before the
        // next one is tried.
        ASSERT_TRUE(std::holds_alternative<MCPReply>(got)) << params;
        const auto decoded = JSONValue::decode(std::get<MCPReply>(got).bytes);
        ASSERT_TRUE(decoded);
        const JSONValue* tools = decoded->member("result")->member("tools");
        ASSERT_TRUE(tools && tools->arrayValue());
        std::vector<std::string> names;
        for (const auto& tool : *tools->arrayValue()) names.push_back(*tool.member("name")->stringValue());
        // The order is part of the check, and it is the same order in which MCPTools::all gives
        // the tools.
        EXPECT_EQ(names, (std::vector<std::string>{"get_stats", "get_mode", "set_mode", "start_recording",
                                                   "stop_recording", "take_screenshot"}));
        // One tool is compared in full. With no arguments to take, its schema has empty properties
        // and no "required" key, unlike set_mode below.
        EXPECT_EQ(tools->arrayValue()->front().encoded(),
                  R"({"annotations":{"openWorldHint":false,"readOnlyHint":true},"description":)"
                  R"("tocka's on-device click counts: today, the last 7 days, and the current daily streak.",)"
                  R"("inputSchema":{"additionalProperties":false,"properties":{},"type":"object"},)"
                  R"("name":"get_stats","title":"Get click stats"})");
    }
}

TEST(MCPRouter, NegotiatedVersion) {
    // Versions match by exact text. 2025-03-27 lies one day after a known version, yet it gets the
    // default 2025-06-18 and not the nearest earlier date, and so does a request that names no
    // version.
    EXPECT_EQ(MCPRouter::negotiatedVersion("2025-03-26"), "2025-03-26");
    EXPECT_EQ(MCPRouter::negotiatedVersion("2025-06-18"), "2025-06-18");
    EXPECT_EQ(MCPRouter::negotiatedVersion("2025-03-27"), "2025-06-18");
    EXPECT_EQ(MCPRouter::negotiatedVersion(std::nullopt), "2025-06-18");
}

TEST(MCPTools, Catalogue) {
    // spec returns a null pointer for an unknown name, so the pointer is checked before the next
    // line uses it.
    ASSERT_NE(MCPTools::spec("set_mode"), nullptr);
    // The raw string pieces join into one text without line breaks. The \" around focus are
    // escapes in the JSON itself, not in the C++ source.
    EXPECT_EQ(MCPTools::spec("set_mode")->json().encoded(),
              R"({"annotations":{"openWorldHint":false,"readOnlyHint":false},"description":)"
              R"("Switch tocka to a mode such as record, code, focus, call or quiet. Pass an empty string to clear )"
              R"(the mode.","inputSchema":{"additionalProperties":false,"properties":{"mode":{"description":)"
              R"("Mode id, e.g. \"focus\"","type":"string"}},"required":["mode"],"type":"object"},)"
              R"("name":"set_mode","title":"Switch mode"})");
    // Gathers name and flag in catalogue order, so a tool that is added, moved or given another
    // flag shows up here.
    std::vector<std::pair<std::string, bool>> readOnly;
    for (const auto& tool : MCPTools::all()) readOnly.emplace_back(tool.name, tool.readOnly);
    EXPECT_EQ(readOnly, (std::vector<std::pair<std::string, bool>>{{"get_stats", true},
                                                                    {"get_mode", true},
                                                                    {"set_mode", false},
                                                                    {"start_recording", false},
                                                                    {"stop_recording", false},
                                                                    {"take_screenshot", true}}));
    // The lookup neither trims nor guesses: a trailing space makes the name unknown.
    EXPECT_EQ(MCPTools::spec("get_mode "), nullptr);
    EXPECT_EQ(MCPTools::spec(""), nullptr);
}

TEST(MCPTools, ModeIds) {
    // Allowed are lower-case ASCII letters, digits and hyphens, up to 32 characters: 32 times "a"
    // passes and 33 fails. The empty id is valid because set_mode takes an empty string to clear
    // the mode. "focus\n" shows that the whole id has to match, with no allowance for a line end.
    const std::pair<std::string, bool> cases[] = {
        {"", true},          {"focus", true},     {"my-mode-2", true}, {std::string(32, 'a'), true},
        {std::string(33, 'a'), false}, {"Focus", false}, {"my_mode", false}, {"caf\xC3\xA9", false},
        {"../x", false},     {"a b", false},      {"focus\n", false},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(MCPTools::isValidModeID(id), valid) << id;
}

TEST(MCPTools, Results) {
    // The second argument becomes isError, which is written in the result even when it is false,
    // as the two results below show.
    EXPECT_EQ(MCPTools::textResult("Already recording.", true).encoded(),
              R"({"content":[{"text":"Already recording.","type":"text"}],"isError":true})");
    // The object is sent twice: once encoded as text inside content, and once as a real object
    // under structuredContent. Both have sorted keys, so b and a come out as a and b.
    EXPECT_EQ(MCPTools::structuredResult(
                  JSONValue::object({{"b", JSONValue::number(1)}, {"a", JSONValue::number(2)}}))
                  .encoded(),
              R"({"content":[{"text":"{\"a\":2,\"b\":1}","type":"text"}],"isError":false,)"
              R"("structuredContent":{"a":2,"b":1}})");
    // The image data is passed through as given, and the caption follows it as a second content
    // item.
    EXPECT_EQ(MCPTools::imageResult("iVBO", "Screenshot of the main display").encoded(),
              R"({"content":[{"data":"iVBO","mimeType":"image/png","type":"image"},)"
              R"({"text":"Screenshot of the main display","type":"text"}],"isError":false})");
}

} // namespace
} // namespace tocka
