#pragma once
// The checks every complete request to the local MCP endpoint passes before its body reaches the
// JSON-RPC router: addressed to a loopback name with the configured port (against DNS
// rebinding), from no browser origin or a loopback one, to the one path, with the bearer token,
// as a JSON POST. The first failing check decides, in this order:
//   403 "Forbidden host"        Host missing or not 127.0.0.1:<port>, localhost:<port>, [::1]:<port>
//   403 "Forbidden origin"      an Origin other than http://127.0.0.1[:<port>], http://localhost[:<port>]
//   404 "Not found"             a path other than "/mcp"
//   401 "Missing or wrong bearer token" + WWW-Authenticate: Bearer
//                               no Authorization, another scheme (also "bearer"), a wrong token;
//                               the client cannot tell which
//   405 "Use POST" + Allow: POST
//   415 "Content-Type must be application/json"
// Comparisons are exact and case-sensitive except the Content-Type's, which is lower-cased.
// No Access-Control header is ever sent, so a browser's CORS preflight (OPTIONS) is refused too.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/mcp/http_parser.h"

namespace tocka::MCPHTTPGate {

inline constexpr std::string_view path = "/mcp";

inline constexpr int minimumPort = 1024;
inline constexpr int maximumPort = 65535;

// 1024 to 65535 inclusive: no privileged port, nothing outside 16 bits.
bool isValidPort(std::int64_t port);

std::set<std::string> allowedHosts(std::uint16_t port);
std::set<std::string> allowedOrigins(std::uint16_t port);

// The refusal to send, or none when the request may pass. `token` is the expected token; an
// empty one refuses every request at the token check.
std::optional<mcp::HTTPResponse> check(const mcp::HTTPRequest& request, std::uint16_t port, std::string_view token);

} // namespace tocka::MCPHTTPGate
