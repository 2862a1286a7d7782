#pragma once
// JSON-RPC 2.0 for the MCP endpoint: one message per request body, no batches. `JSONRPC::parse`
// classifies any bytes as a request (or notification), a response sent by the client, or an
// invalid message together with the error to answer; `result` and `error` write the two reply
// forms with sorted keys, e.g. {"id":1,"jsonrpc":"2.0","result":{}}.
//
// An id travels back as received when it is a string, by the number rule of JSONValue when it
// is a number (1.0 comes back as 1); an id of any other type is never echoed ("Invalid id" with
// a null id).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/mcp/json_value.h"

namespace tocka {

namespace JSONRPCErrorCode {
inline constexpr int parseError = -32700;     // the body is not JSON
inline constexpr int invalidRequest = -32600; // the JSON is not a valid request object
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;
inline constexpr int internalError = -32603; // defined; nothing sends it
} // namespace JSONRPCErrorCode

struct JSONRPCRequest {
    std::optional<JSONValue> id;     // absent for a notification; else a number or a string
    std::string method;
    std::optional<JSONValue> params; // absent without "params"; else an array or an object

    bool isNotification() const { return !id.has_value(); }
    bool operator==(const JSONRPCRequest&) const = default;
};

// The error reply to send for a message that is not a valid request.
struct JSONRPCInvalid {
    std::optional<JSONValue> id; // none answers with a null id
    int code = JSONRPCErrorCode::invalidRequest;
    std::string message;
    bool operator==(const JSONRPCInvalid&) const = default;
};

// The client sent a response ("result" or "error" without a method): nothing is answered.
struct JSONRPCClientResponse {
    bool operator==(const JSONRPCClientResponse&) const = default;
};

using JSONRPCMessage = std::variant<JSONRPCRequest, JSONRPCInvalid, JSONRPCClientResponse>;

namespace JSONRPC {

// Never fails. In this order:
//   not JSON (also empty)                      -32700 "Parse error", null id
//   not an object (a batch, a scalar)          -32600 "Batches and non-object messages are not supported", null id
//   "id" present but not a number or string    -32600 "Invalid id", null id
//   "jsonrpc" not the string "2.0"             -32600 "jsonrpc must be \"2.0\"", the id
//   "method" missing or not a string           a client response when "result" or "error" is
//                                              present, else -32600 "Missing method", the id
//   "params" present but not array or object   -32600 "params must be an object or array", the id
// Other members are ignored.
JSONRPCMessage parse(std::string_view body);

// {"id":<id>,"jsonrpc":"2.0","result":<result>}
std::string result(const JSONValue& id, const JSONValue& result);
// {"error":{"code":<code>,"message":<message>},"id":<id or null>,"jsonrpc":"2.0"}
std::string error(const std::optional<JSONValue>& id, int code, std::string_view message);

} // namespace JSONRPC

} // namespace tocka
