/*
 * Decides what one request body leads to, without performing any tool itself. handle parses the
 * body, settles invalid messages, client responses and notifications first, and then picks a
 * helper by method name. The helpers dereference the request id unchecked, which is sound only
 * because notifications have already left by then. No state is kept between calls, so nothing here
 * requires initialize to come before the other methods.
 */
#include "core/mcp/mcp_router.h"

#include <algorithm>

#include "core/mcp/json_rpc.h"
#include "core/mcp/tool_catalogue.h"

namespace tocka::MCPRouter {
namespace {

JSONValue text(std::string_view value) { return JSONValue::string(std::string(value)); }

// The params as a non-empty object, or none.
const JSONValue::Object* nonEmptyObject(const std::optional<JSONValue>& params) {
    if (!params) return nullptr;
    const auto* members = params->objectValue();
    // An empty object counts as no params at all, so callers need only one null test before they
    // look up members.
    return members && !members->empty() ? members : nullptr;
}

MCPDispatch initialize(const JSONRPCRequest& request, std::string_view version) {
    // Views the text inside request.params, which outlives its use here. It stays empty when the
    // member is missing or not a string, and negotiatedVersion then picks the default.
    std::optional<std::string_view> requested;
    if (nonEmptyObject(request.params))
        if (const JSONValue* member = request.params->member("protocolVersion"); member && member->stringValue())
            requested = *member->stringValue();
    const JSONValue result = JSONValue::object({
        {"protocolVersion", JSONValue::string(negotiatedVersion(requested))},
        {"capabilities",
         JSONValue::object({{"tools", JSONValue::object({{"listChanged", JSONValue::boolean(false)}})}})},
        {"serverInfo",
         JSONValue::object({{"name", text(serverName)}, {"title", text(serverTitle)}, {"version", text(version)}})},
        {"instructions", text(instructions)},
    });
    return MCPReply{JSONRPC::result(*request.id, result)};
}

MCPDispatch toolsList(const JSONRPCRequest& request) {
    JSONValue::Array tools;
    // Tools are listed in catalogue order, all in one reply without a paging cursor.
    for (const auto& tool : MCPTools::all()) tools.push_back(tool.json());
    return MCPReply{JSONRPC::result(*request.id, JSONValue::object({{"tools", JSONValue::array(std::move(tools))}}))};
}

MCPDispatch toolsCall(const JSONRPCRequest& request) {
    const JSONValue& id = *request.id;
    // The conditional also guards request.params: when the name is found, params is known to hold
    // an object, so the lookup of "arguments" below may dereference it.
    const JSONValue* name = nonEmptyObject(request.params) ? request.params->member("name") : nullptr;
    if (!name || !name->stringValue())
        return MCPReply{JSONRPC::error(id, JSONRPCErrorCode::invalidParams, "Missing tool name")};
    const std::string& toolName = *name->stringValue();
    // Checked before the arguments, so an unknown tool with malformed arguments is reported as
    // unknown.
    if (!MCPTools::spec(toolName))
        return MCPReply{JSONRPC::error(id, JSONRPCErrorCode::invalidParams, "Unknown tool: " + toolName)};

    // Stays empty when "arguments" is absent or null, so a tool without parameters can be called
    // either way.
    std::map<std::string, JSONValue> arguments;
    if (const JSONValue* member = request.params->member("arguments")) {
        if (const auto* members = member->objectValue()) {
            arguments = *members;
        } else if (member->kind() != JSONValue::Kind::null) {
            return MCPReply{JSONRPC::error(id, JSONRPCErrorCode::invalidParams, "arguments must be an object")};
        }
    }
    // The id and name are references into the request, which ends with handle, so the call takes
    // its own copies.
    return MCPCallTool{id, toolName, std::move(arguments)};
}

} // namespace

std::string negotiatedVersion(const std::optional<std::string_view>& requested) {
    const auto& versions = supportedProtocolVersions;
    // Only an exact match is echoed: "2025-03-26" returns itself, while "2025-03" gets
    // versions[0], "2025-06-18". Reordering the list therefore changes the default answer.
    if (requested && std::find(std::begin(versions), std::end(versions), *requested) != std::end(versions))
        return std::string(*requested);
    return std::string(versions[0]);
}

MCPDispatch handle(std::string_view body, std::string_view version) {
    const JSONRPCMessage message = JSONRPC::parse(body);
    if (const auto* invalid = std::get_if<JSONRPCInvalid>(&message))
        return MCPReply{JSONRPC::error(invalid->id, invalid->code, invalid->message)};
    if (std::holds_alternative<JSONRPCClientResponse>(message)) return MCPAccepted{};

    // The other two alternatives have returned above, so this get cannot throw.
    const auto& request = std::get<JSONRPCRequest>(message);
    // Must stay ahead of the method tests: a tools/call without an id would otherwise reach
    // toolsCall and dereference an empty id.
    if (request.isNotification()) return MCPAccepted{};
    if (request.method == "initialize") return initialize(request, version);
    if (request.method == "ping") return MCPReply{JSONRPC::result(*request.id, JSONValue::object())};
    if (request.method == "tools/list") return toolsList(request);
    if (request.method == "tools/call") return toolsCall(request);
    // Method names are compared exactly, so "Ping" ends here as well.
    return MCPReply{
        JSONRPC::error(request.id, JSONRPCErrorCode::methodNotFound, "Method not found: " + request.method)};
}

} // namespace tocka::MCPRouter
