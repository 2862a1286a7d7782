/*
 * Checks how JSONRPC::parse sorts message bodies into requests, client responses and refusals, and
 * how reply texts are written. A single table feeds bodies to parse and compares the whole
 * variant, so the alternative, the id, the error code and the message text must all agree. The
 * reply tests compare exact text, with object keys in alphabetical order. A refusal carries an id
 * when a usable one was read, which lets the reply name the request it belongs to.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/mcp/json_rpc.h"

namespace tocka {
namespace {

JSONValue num(double value) { return JSONValue::number(value); }
JSONValue str(const char* text) { return JSONValue::string(text); }

// Passing std::nullopt as id stands for a body from which no usable id was read; it differs from a
// JSON null id, which is itself refused as "Invalid id".
JSONRPCMessage invalid(std::optional<JSONValue> id, int code, const char* message) {
    return JSONRPCInvalid{std::move(id), code, message};
}

// Expected for an array and equally for a bare number or string, as the cases with 5 and "ping"
// show.
const char* kBatch = "Batches and non-object messages are not supported";
const char* kJsonrpc = "jsonrpc must be \"2.0\"";
const char* kParams = "params must be an object or array";
constexpr int kInvalidRequest = JSONRPCErrorCode::invalidRequest;

TEST(JSONRPC, ParseTable) {
    struct Case {
        std::string body;
        JSONRPCMessage expected;
    };
    // Some bodies break two rules and so fix which one is reported. {"id":{},"method":5} also
    // lacks jsonrpc, yet gives "Invalid id", so the id is judged first. A string method makes a
    // request even beside "result", while method 5 beside "result" counts as a client response.
    // The presence of "error" is enough, even when its value is null.
    const std::vector<Case> cases = {
        {"", invalid(std::nullopt, JSONRPCErrorCode::parseError, "Parse error")},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,", invalid(std::nullopt, JSONRPCErrorCode::parseError, "Parse error")},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xC3\x28\"}",
         invalid(std::nullopt, JSONRPCErrorCode::parseError, "Parse error")},
        {std::string(1048576, '['), invalid(std::nullopt, JSONRPCErrorCode::parseError, "Parse error")},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}])",
         invalid(std::nullopt, kInvalidRequest, kBatch)},
        {"5", invalid(std::nullopt, kInvalidRequest, kBatch)},
        {"\"ping\"", invalid(std::nullopt, kInvalidRequest, kBatch)},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", invalid(std::nullopt, kInvalidRequest, "Invalid id")},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", invalid(std::nullopt, kInvalidRequest, "Invalid id")},
        {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", invalid(std::nullopt, kInvalidRequest, "Invalid id")},
        {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", invalid(std::nullopt, kInvalidRequest, "Invalid id")},
        {R"({"id":{},"method":5})", invalid(std::nullopt, kInvalidRequest, "Invalid id")},
        {R"({"id":1,"method":"ping"})", invalid(num(1), kInvalidRequest, kJsonrpc)},
        {R"({"jsonrpc":2,"id":"a","method":"ping"})", invalid(str("a"), kInvalidRequest, kJsonrpc)},
        {R"({"jsonrpc":"2.0.0","method":"ping"})", invalid(std::nullopt, kInvalidRequest, kJsonrpc)},
        {R"({"jsonrpc":"2.0","id":3,"result":{}})", JSONRPCClientResponse{}},
        {R"({"jsonrpc":"2.0","id":3,"error":null})", JSONRPCClientResponse{}},
        {R"({"jsonrpc":"2.0","id":3,"method":5,"result":1})", JSONRPCClientResponse{}},
        {R"({"jsonrpc":"2.0","id":3,"method":5})", invalid(num(3), kInvalidRequest, "Missing method")},
        {R"({"jsonrpc":"2.0","id":3})", invalid(num(3), kInvalidRequest, "Missing method")},
        {R"({"jsonrpc":"2.0","id":3,"method":"x","params":null})", invalid(num(3), kInvalidRequest, kParams)},
        {R"({"jsonrpc":"2.0","id":3,"method":"x","params":4})", invalid(num(3), kInvalidRequest, kParams)},
        {R"({"jsonrpc":"2.0","method":"x","params":"a"})", invalid(std::nullopt, kInvalidRequest, kParams)},
        {R"({"jsonrpc":"2.0","id":3,"method":"x","result":1})", JSONRPCRequest{num(3), "x", std::nullopt}},
        {R"({"jsonrpc":"2.0","id":"a","method":"x","params":[1]})",
         JSONRPCRequest{str("a"), "x", JSONValue::array({num(1)})}},
        {R"({"jsonrpc":"2.0","id":2.5,"method":"x","params":{},"extra":0})",
         JSONRPCRequest{num(2.5), "x", JSONValue::object()}},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
         JSONRPCRequest{std::nullopt, "notifications/initialized", std::nullopt}},
    };
    // One body is a mebibyte long, so a failure prints just its first 80 bytes.
    for (const auto& c : cases) EXPECT_EQ(JSONRPC::parse(c.body), c.expected) << c.body.substr(0, 80);
}

TEST(JSONRPC, NotificationHasNoId) {
    const auto message = JSONRPC::parse(R"({"jsonrpc":"2.0","method":"ping"})");
    // std::get throws on the wrong alternative, so the test has to stop here if parse returned
    // something else.
    ASSERT_TRUE(std::holds_alternative<JSONRPCRequest>(message));
    EXPECT_TRUE(std::get<JSONRPCRequest>(message).isNotification());
    // Id 0 is still an id; what counts is whether one is present. The extra parentheses keep the
    // macro from splitting its argument at the commas inside the braces.
    EXPECT_FALSE((JSONRPCRequest{num(0), "ping", std::nullopt}.isNotification()));
}

TEST(JSONRPC, Replies) {
    // Whole numbers are written without a decimal point, so 1.0 comes out as 1, while 2.5 keeps
    // its fraction.
    EXPECT_EQ(JSONRPC::result(num(1), JSONValue::object()), R"({"id":1,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(JSONRPC::result(num(1.0), JSONValue::array()), R"({"id":1,"jsonrpc":"2.0","result":[]})");
    EXPECT_EQ(JSONRPC::result(num(2.5), JSONValue::null()), R"({"id":2.5,"jsonrpc":"2.0","result":null})");
    EXPECT_EQ(JSONRPC::error(str("a"), JSONRPCErrorCode::methodNotFound, "Method not found: foo"),
              R"({"error":{"code":-32601,"message":"Method not found: foo"},"id":"a","jsonrpc":"2.0"})");
    // Without an id the key is still written, with null as its value.
    EXPECT_EQ(JSONRPC::error(std::nullopt, JSONRPCErrorCode::parseError, "Parse error"),
              R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
    // The quote inside the id is escaped but the slash is left bare.
    EXPECT_EQ(JSONRPC::error(str("a/\"b"), JSONRPCErrorCode::invalidRequest, kJsonrpc),
              R"({"error":{"code":-32600,"message":"jsonrpc must be \"2.0\""},"id":"a/\"b","jsonrpc":"2.0"})");
}

} // namespace
} // namespace tocka
