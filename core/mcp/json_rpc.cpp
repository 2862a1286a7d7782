/*
 * Sorts one JSON text into a request, a client response or an invalid message, and writes the two
 * reply forms. The body is decoded once into a JSONValue, then its members are checked one after
 * another and the first failure decides the outcome. An invalid message carries the code and text
 * from which the caller can build the error reply. Both writers leave key order and number form to
 * JSONValue::encoded.
 */
#include "core/mcp/json_rpc.h"

namespace tocka::JSONRPC {

JSONRPCMessage parse(std::string_view body) {
    const std::optional<JSONValue> value = JSONValue::decode(body);
    if (!value) return JSONRPCInvalid{std::nullopt, JSONRPCErrorCode::parseError, "Parse error"};
    if (value->kind() != JSONValue::Kind::object)
        return JSONRPCInvalid{std::nullopt, JSONRPCErrorCode::invalidRequest,
                              "Batches and non-object messages are not supported"};

    // Read before the other members so that the later failures can carry the id back to the
    // client.
    std::optional<JSONValue> id;
    if (const JSONValue* member = value->member("id")) {
        // An explicit null id is refused here, not taken as a notification; only a body without
        // the member leaves the id empty.
        if (member->kind() != JSONValue::Kind::number && member->kind() != JSONValue::Kind::string)
            return JSONRPCInvalid{std::nullopt, JSONRPCErrorCode::invalidRequest, "Invalid id"};
        id = *member;
    }

    const JSONValue* version = value->member("jsonrpc");
    if (!version || !version->stringValue() || *version->stringValue() != "2.0")
        return JSONRPCInvalid{id, JSONRPCErrorCode::invalidRequest, "jsonrpc must be \"2.0\""};

    const JSONValue* method = value->member("method");
    if (!method || !method->stringValue()) {
        // Presence is what counts: {"id":1,"jsonrpc":"2.0","result":null} is a response too, since
        // member returns a pointer even to a null value.
        if (value->member("result") || value->member("error")) return JSONRPCClientResponse{};
        return JSONRPCInvalid{id, JSONRPCErrorCode::invalidRequest, "Missing method"};
    }

    std::optional<JSONValue> params;
    if (const JSONValue* member = value->member("params")) {
        if (member->kind() != JSONValue::Kind::array && member->kind() != JSONValue::Kind::object)
            return JSONRPCInvalid{id, JSONRPCErrorCode::invalidRequest, "params must be an object or array"};
        params = *member;
    }

    return JSONRPCRequest{std::move(id), *method->stringValue(), std::move(params)};
}

// The result must hold finite numbers only, as a single NaN inside it turns the whole reply into
// the text null.
std::string result(const JSONValue& id, const JSONValue& result) {
    return JSONValue::object({{"jsonrpc", JSONValue::string("2.0")}, {"id", id}, {"result", result}}).encoded();
}

std::string error(const std::optional<JSONValue>& id, int code, std::string_view message) {
    const JSONValue errorObject = JSONValue::object(
        {{"code", JSONValue::integer(code)}, {"message", JSONValue::string(std::string(message))}});
    return JSONValue::object(
               {{"jsonrpc", JSONValue::string("2.0")}, {"id", id.value_or(JSONValue::null())}, {"error", errorObject}})
        .encoded();
}

} // namespace tocka::JSONRPC
