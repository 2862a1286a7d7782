#pragma once
// The set-up texts the MCP server pane shows, so that a user can register the local endpoint
// with Claude Code, Codex, or any client that reads a JSON "mcpServers" entry. The port is
// written in decimal, the token unchanged; lines end with a single line feed and no text ends
// with one.

#include <cstdint>
#include <string>
#include <string_view>

namespace tocka::MCPHTTPGate {

// One shell line: claude mcp add --transport http tocka http://127.0.0.1:<port>/mcp --header ...
std::string claudeCommand(std::uint16_t port, std::string_view token);
// The three-line [mcp_servers.tocka] table for Codex's config.toml.
std::string codexConfig(std::uint16_t port, std::string_view token);
// The nine-line JSON object with "mcpServers" -> "tocka".
std::string jsonConfig(std::uint16_t port, std::string_view token);

} // namespace tocka::MCPHTTPGate
