// Whole requests through the parser and the endpoint gate. A request the gate lets pass must
// really be a JSON POST to /mcp on a loopback host with the token; no refusal may carry a CORS
// header; token comparison must agree with plain equality.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "core/mcp/endpoint_gate.h"
#include "core/mcp/http_parser.h"
#include "core/mcp/mcp_token.h"

using namespace tocka;

namespace {

constexpr std::uint16_t kPort = 47821;
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Token comparison: split the input at its first NUL.
    const auto split = input.find('\0');
    if (split != std::string_view::npos) {
        const auto a = input.substr(0, split);
        const auto b = input.substr(split + 1);
        if (MCPHTTPGate::tokensEqual(a, b) != (a == b && !a.empty())) fail("token comparison disagrees");
    }

    const mcp::HTTPParseResult parsed = mcp::HTTPRequestParser::parse(input);
    if (const auto* invalid = std::get_if<mcp::HTTPParseInvalid>(&parsed)) {
        const int status = invalid->response.status;
        if (status != 400 && status != 413 && status != 431 && status != 501) fail("unexpected parser status");
        return 0;
    }
    const auto* complete = std::get_if<mcp::HTTPParseComplete>(&parsed);
    if (!complete) return 0;
    const mcp::HTTPRequest& request = complete->request;

    const auto refusal = MCPHTTPGate::check(request, kPort, kToken);
    if (!refusal) {
        const auto header = [&](const char* name) {
            const auto found = request.headers.find(name);
            return found == request.headers.end() ? std::string() : found->second;
        };
        if (request.method != "POST" || request.path != "/mcp") fail("passed a wrong method or path");
        if (!MCPHTTPGate::allowedHosts(kPort).contains(header("host"))) fail("passed a foreign host");
        if (header("authorization").find(kToken) == std::string::npos) fail("passed without the token");
        return 0;
    }
    const int status = refusal->status;
    if (status != 401 && status != 403 && status != 404 && status != 405 && status != 415) fail("unexpected status");
    for (const auto& [name, value] : refusal->headers)
        if (name.starts_with("Access-Control")) fail("a refusal carries a CORS header");
    if (!refusal->serialized().starts_with("HTTP/1.1 ")) fail("a refusal does not serialise");
    return 0;
}
