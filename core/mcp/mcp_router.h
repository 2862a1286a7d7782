#pragma once
// Turns one request body that passed the endpoint gate into what to do: a finished JSON-RPC
// reply, a tool call for the app to perform, or nothing to answer (a notification or a client's
// response, answered 202 with no body). The server answers the lifecycle methods itself
// (initialize, ping, tools/list); anything else but tools/call is "Method not found".

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/mcp/json_value.h"

namespace tocka {

struct MCPReply {
    std::string bytes; // a complete JSON-RPC reply, result or error
    bool operator==(const MCPReply&) const = default;
};
struct MCPCallTool {
    JSONValue id;
    std::string name; // a name of the catalogue
    std::map<std::string, JSONValue> arguments; // not checked against the input schema
    bool operator==(const MCPCallTool&) const = default;
};
struct MCPAccepted {
    bool operator==(const MCPAccepted&) const = default;
};
using MCPDispatch = std::variant<MCPReply, MCPCallTool, MCPAccepted>;

namespace MCPRouter {

// Newest first; the first is also the answer when the client asks for none or another one.
inline constexpr std::string_view supportedProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

inline constexpr std::string_view serverName = "tocka";
inline constexpr std::string_view serverTitle = "tocka";
inline constexpr std::string_view instructions =
    "tocka is a Linux desktop app in the system tray. These tools read its click stats and mode, and switch "
    "modes, start or stop screen recordings, and take screenshots that the user approves each time.";

// The requested version when it is supported, else the newest.
std::string negotiatedVersion(const std::optional<std::string_view>& requested);

// `version` is the app's short version text for "serverInfo". Errors of tools/call:
//   params not a non-empty object with a string "name"   -32602 "Missing tool name"
//   a name outside the catalogue                         -32602 "Unknown tool: <name>"
//   "arguments" neither an object nor null               -32602 "arguments must be an object"
// Notifications are never performed, not even a tools/call.
MCPDispatch handle(std::string_view body, std::string_view version);

} // namespace MCPRouter

} // namespace tocka
