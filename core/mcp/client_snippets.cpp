#include "core/mcp/client_snippets.h"

// These are display texts with a fixed layout (the JSON one mixes nested lines with a one-line
// object), not JSON output of the system; the token is hexadecimal and the port decimal, so
// nothing in them needs escaping.

namespace tocka::MCPHTTPGate {

std::string claudeCommand(std::uint16_t port, std::string_view token) {
    std::string text = "claude mcp add --transport http tocka http://127.0.0.1:";
    text.append(std::to_string(port)).append("/mcp --header \"Authorization: Bearer ").append(token).append("\"");
    return text;
}

std::string codexConfig(std::uint16_t port, std::string_view token) {
    std::string text = "[mcp_servers.tocka]\n";
    text.append("url = \"http://127.0.0.1:").append(std::to_string(port)).append("/mcp\"\n");
    text.append("http_headers = { \"Authorization\" = \"Bearer ").append(token).append("\" }");
    return text;
}

std::string jsonConfig(std::uint16_t port, std::string_view token) {
    std::string text = "{\n";
    text.append("  \"mcpServers\": {\n");
    text.append("    \"tocka\": {\n");
    text.append("      \"type\": \"http\",\n");
    text.append("      \"url\": \"http://127.0.0.1:").append(std::to_string(port)).append("/mcp\",\n");
    text.append("      \"headers\": { \"Authorization\": \"Bearer ").append(token).append("\" }\n");
    text.append("    }\n");
    text.append("  }\n");
    text.append("}");
    return text;
}

} // namespace tocka::MCPHTTPGate
