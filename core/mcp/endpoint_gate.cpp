/*
 * Decides whether a parsed request may go on, through a chain of checks in which the first failure
 * returns its response and an empty optional means pass. It leans on the parser, which stores
 * header names in lower case, trims the values and refuses a repeated Host or Authorization.
 */
#include "core/mcp/endpoint_gate.h"

#include "core/mcp/mcp_token.h"

namespace tocka::MCPHTTPGate {
namespace {

using mcp::HTTPRequestParser::lowercased;
using mcp::HTTPRequestParser::trimmedWhitespace;
using mcp::HTTPResponse;

constexpr std::string_view kBearerPrefix = "Bearer ";

// The lookup is exact, so `name` must be in lower case. The pointer refers into the request's own
// map and lives no longer than that entry.
const std::string* header(const mcp::HTTPRequest& request, const std::string& name) {
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? nullptr : &found->second;
}

// White space around the token is dropped, so "Bearer   abc" offers "abc". A bare "Bearer" fails
// the prefix test, as the prefix includes the space.
bool carriesToken(const mcp::HTTPRequest& request, std::string_view token) {
    const std::string* authorization = header(request, "authorization");
    if (!authorization || !std::string_view(*authorization).starts_with(kBearerPrefix)) return false;
    return tokensEqual(trimmedWhitespace(std::string_view(*authorization).substr(kBearerPrefix.size())), token);
}

} // namespace

// Takes 64 bits so that the range is tested before any narrowing: 70000 cut to 16 bits would be
// 4464 and look valid.
bool isValidPort(std::int64_t port) { return port >= minimumPort && port <= maximumPort; }

std::set<std::string> allowedHosts(std::uint16_t port) {
    const std::string p = std::to_string(port);
    return {"127.0.0.1:" + p, "localhost:" + p, "[::1]:" + p};
}

std::set<std::string> allowedOrigins(std::uint16_t port) {
    const std::string p = std::to_string(port);
    return {"http://127.0.0.1:" + p, "http://localhost:" + p, "http://127.0.0.1", "http://localhost"};
}

std::optional<HTTPResponse> check(const mcp::HTTPRequest& request, std::uint16_t port, std::string_view token) {
    const std::string* host = header(request, "host");
    if (!host || !allowedHosts(port).contains(*host)) return HTTPResponse::text(403, "Forbidden host");
    // A request without Origin passes; one that sends "null" does not, since it is not in the set.
    if (const std::string* origin = header(request, "origin"); origin && !allowedOrigins(port).contains(*origin))
        return HTTPResponse::text(403, "Forbidden origin");
    if (request.path != path) return HTTPResponse::text(404, "Not found");
    // Stands before the method and content type checks, so a client without the token gets 401
    // whatever it sends.
    if (!carriesToken(request, token))
        return HTTPResponse::text(401, "Missing or wrong bearer token", {{"WWW-Authenticate", "Bearer"}});
    if (request.method != "POST") return HTTPResponse::text(405, "Use POST", {{"Allow", "POST"}});
    const std::string* contentType = header(request, "content-type");
    // A prefix test, so that parameters are accepted, as in "application/json; charset=utf-8".
    if (!contentType || !lowercased(*contentType).starts_with("application/json"))
        return HTTPResponse::text(415, "Content-Type must be application/json");
    return std::nullopt;
}

} // namespace tocka::MCPHTTPGate
