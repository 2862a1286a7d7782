/*
 * Pins the checks that an HTTP request to the local MCP endpoint must pass before it is served,
 * along with the token and the client setup texts. MCPHTTPGate::check returns nothing for a
 * request that may go on, or else the response to refuse it with. The table starts from a request
 * that passes and changes a little of it per row, so each refusal has a known cause. Some rows
 * break two rules at once and thereby fix the order: host before path, origin before token, and
 * token before method.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/mcp/client_snippets.h"
#include "core/mcp/endpoint_gate.h"
#include "core/mcp/mcp_token.h"

namespace tocka {
namespace {

using mcp::HTTPRequest;
using mcp::HTTPResponse;

constexpr std::uint16_t kPort = 47821;
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Passes every check as it stands. The header keys are lower case, the form in which the parser
// delivers them, and the port in the host value must stay equal to kPort. There is no origin
// header, which is accepted too.
HTTPRequest goodRequest() {
    return HTTPRequest{"POST", "/mcp",
                       {{"host", "127.0.0.1:47821"},
                        {"authorization", "Bearer " + kToken},
                        {"content-type", "application/json"}},
                       "{}"};
}

const HTTPResponse kForbiddenHost = HTTPResponse::text(403, "Forbidden host");
const HTTPResponse kForbiddenOrigin = HTTPResponse::text(403, "Forbidden origin");
const HTTPResponse kNotFound = HTTPResponse::text(404, "Not found");
const HTTPResponse kUnauthorized =
    HTTPResponse::text(401, "Missing or wrong bearer token", {{"WWW-Authenticate", "Bearer"}});
const HTTPResponse kUsePost = HTTPResponse::text(405, "Use POST", {{"Allow", "POST"}});
const HTTPResponse kNotJson = HTTPResponse::text(415, "Content-Type must be application/json");

struct Change {
    std::string header; // "" changes nothing there
    std::optional<std::string> value; // none removes the header
};

TEST(MCPHTTPGate, Table) {
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::string method = "POST";
        std::string path = "/mcp";
        std::optional<HTTPResponse> expected;
    };
    // One token lacks the last character and the other has its final f turned into e. A comparison
    // that stopped early or looked at a prefix would let one of them through.
    const std::string tokenShort = kToken.substr(0, kToken.size() - 1);
    std::string tokenLastDiffers = kToken;
    tokenLastDiffers.back() = 'e';
    // Host and path are compared with case, while the content type is compared without case and
    // may carry parameters. The scheme has to be exactly "Bearer", but extra spaces around the
    // token are tolerated. In the preflight rows the origin decides first; a loopback origin gets
    // past that and then fails for want of a token, so OPTIONS has no special treatment.
    const std::vector<Case> cases = {
        {"all checks pass", {}, "POST", "/mcp", std::nullopt},
        {"localhost host", {{"host", "localhost:47821"}}, "POST", "/mcp", std::nullopt},
        {"IPv6 loopback host", {{"host", "[::1]:47821"}}, "POST", "/mcp", std::nullopt},
        {"host without port", {{"host", "127.0.0.1"}}, "POST", "/mcp", kForbiddenHost},
        {"host in capitals", {{"host", "LOCALHOST:47821"}}, "POST", "/mcp", kForbiddenHost},
        {"host with another port", {{"host", "localhost:47822"}}, "POST", "/mcp", kForbiddenHost},
        {"rebinding host", {{"host", "evil.example:47821"}}, "POST", "/mcp", kForbiddenHost},
        {"no host", {{"host", std::nullopt}}, "POST", "/mcp", kForbiddenHost},
        {"wrong host decides before wrong path", {{"host", "evil.example:47821"}}, "POST", "/x", kForbiddenHost},
        {"origin localhost", {{"origin", "http://localhost"}}, "POST", "/mcp", std::nullopt},
        {"origin with port", {{"origin", "http://127.0.0.1:47821"}}, "POST", "/mcp", std::nullopt},
        {"origin evil", {{"origin", "http://evil.example"}}, "POST", "/mcp", kForbiddenOrigin},
        {"origin null", {{"origin", "null"}}, "POST", "/mcp", kForbiddenOrigin},
        {"origin https", {{"origin", "https://localhost"}}, "POST", "/mcp", kForbiddenOrigin},
        {"origin IPv6", {{"origin", "http://[::1]:47821"}}, "POST", "/mcp", kForbiddenOrigin},
        {"path with slash", {}, "POST", "/mcp/", kNotFound},
        {"path in capitals", {}, "POST", "/MCP", kNotFound},
        {"no authorization", {{"authorization", std::nullopt}}, "POST", "/mcp", kUnauthorized},
        {"lower-case bearer", {{"authorization", "bearer " + kToken}}, "POST", "/mcp", kUnauthorized},
        {"other scheme", {{"authorization", "Basic " + kToken}}, "POST", "/mcp", kUnauthorized},
        {"token one character short", {{"authorization", "Bearer " + tokenShort}}, "POST", "/mcp", kUnauthorized},
        {"token differs in the last character", {{"authorization", "Bearer " + tokenLastDiffers}}, "POST", "/mcp",
         kUnauthorized},
        {"Bearer and nothing", {{"authorization", "Bearer "}}, "POST", "/mcp", kUnauthorized},
        {"trailing spaces after the token", {{"authorization", "Bearer " + kToken + "  "}}, "POST", "/mcp",
         std::nullopt},
        {"two spaces after Bearer", {{"authorization", "Bearer  " + kToken}}, "POST", "/mcp", std::nullopt},
        {"GET with the token", {}, "GET", "/mcp", kUsePost},
        {"DELETE with the token", {}, "DELETE", "/mcp", kUsePost},
        {"GET with a wrong token", {{"authorization", "Bearer x"}}, "GET", "/mcp", kUnauthorized},
        {"CORS preflight from a page", {{"origin", "http://evil.example"}, {"authorization", std::nullopt}},
         "OPTIONS", "/mcp", kForbiddenOrigin},
        {"CORS preflight from a loopback page", {{"origin", "http://localhost"}, {"authorization", std::nullopt}},
         "OPTIONS", "/mcp", kUnauthorized},
        {"JSON with charset, any case", {{"content-type", "Application/JSON; charset=utf-8"}}, "POST", "/mcp",
         std::nullopt},
        {"text/plain", {{"content-type", "text/plain"}}, "POST", "/mcp", kNotJson},
        {"no content type", {{"content-type", std::nullopt}}, "POST", "/mcp", kNotJson},
    };
    for (const auto& c : cases) {
        HTTPRequest request = goodRequest();
        request.method = c.method;
        request.path = c.path;
        for (const auto& change : c.changes) {
            // Assignment through the index operator also adds a header the base request lacks,
            // which is how the origin rows get theirs.
            if (change.value) request.headers[change.header] = *change.value;
            else request.headers.erase(change.header);
        }
        const auto refusal = MCPHTTPGate::check(request, kPort, kToken);
        EXPECT_EQ(refusal, c.expected) << c.name << ": got " << (refusal ? refusal->body : "pass");
        // Without an Access-Control header a browser does not let a page from another origin read
        // the reply. For a request that passes, value_or supplies an empty response and the loop
        // does nothing. Binding directly to the headers member keeps that temporary alive for the
        // whole loop.
        for (const auto& [name, value] : refusal.value_or(HTTPResponse{}).headers) {
            EXPECT_FALSE(name.starts_with("Access-Control")) << c.name;
        }
    }
}

TEST(MCPHTTPGate, EmptyExpectedTokenRefusesEveryone) {
    HTTPRequest request = goodRequest();
    // The presented token is empty as well, so a plain comparison would find the two equal and
    // admit the request. An unset token has to mean that nobody gets in.
    request.headers["authorization"] = "Bearer ";
    EXPECT_EQ(MCPHTTPGate::check(request, kPort, ""), kUnauthorized);
    EXPECT_EQ(MCPHTTPGate::check(goodRequest(), kPort, ""), kUnauthorized);
}

TEST(MCPHTTPGate, AllowedNamesFollowThePort) {
    // Hosts are listed with the port only, since a Host header for a port other than 80 carries
    // it.
    EXPECT_EQ(MCPHTTPGate::allowedHosts(1024),
              (std::set<std::string>{"127.0.0.1:1024", "localhost:1024", "[::1]:1024"}));
    // Origins are accepted with and without the port, and the IPv6 form that is allowed as a host
    // is left out here.
    EXPECT_EQ(MCPHTTPGate::allowedOrigins(65535),
              (std::set<std::string>{"http://127.0.0.1:65535", "http://localhost:65535", "http://127.0.0.1",
                                     "http://localhost"}));
}

TEST(MCPHTTPGate, Ports) {
    for (std::int64_t port : {1024, 47821, 65535}) EXPECT_TRUE(MCPHTTPGate::isValidPort(port)) << port;
    // The parameter is wider than a port number so that bad values can be seen: narrowed to 16
    // bits first, -1 would become 65535 and pass.
    for (std::int64_t port : {1023, 0, -1, 65536}) EXPECT_FALSE(MCPHTTPGate::isValidPort(port)) << port;
}

TEST(MCPHTTPGate, TokensEqual) {
    EXPECT_TRUE(MCPHTTPGate::tokensEqual(kToken, kToken));
    // Two empty strings count as different, which backs up the rule that an empty expected token
    // admits nobody.
    EXPECT_FALSE(MCPHTTPGate::tokensEqual("", ""));
    EXPECT_FALSE(MCPHTTPGate::tokensEqual("abc", "abd"));
    EXPECT_FALSE(MCPHTTPGate::tokensEqual("abc", "ab"));
    EXPECT_FALSE(MCPHTTPGate::tokensEqual("abc", "Abc"));
}

TEST(MCPHTTPGate, NewTokenIsSixtyFourLowerHexDigitsAndFresh) {
    const auto first = MCPHTTPGate::newToken();
    const auto second = MCPHTTPGate::newToken();
    ASSERT_TRUE(first && second);
    // 64 hexadecimal digits carry 32 random bytes. Two such draws being equal by chance is too
    // unlikely to disturb the test.
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
    EXPECT_NE(*first, *second);
}

TEST(MCPHTTPGate, NewTokenWritesEachByteAsTwoDigits) {
    // A predictable source takes the place of the random one. The bytes rise by 8 from 10: 0x0a,
    // 0x12, 0x1a and so on.
    const auto token = MCPHTTPGate::newToken([](unsigned char* out, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(i * 8 + 0x0A);
        return true;
    });
    ASSERT_TRUE(token);
    // The first byte shows that a leading zero is kept, as 0x0a must become "0a". The last one
    // here, 15 * 8 + 10 = 130 or 0x82, shows that bytes from 0x80 up are not written as negative
    // numbers.
    EXPECT_TRUE(token->starts_with("0a121a222a323a424a525a626a727a82")) << *token;
    EXPECT_TRUE(token->ends_with("fa02")) << *token; // 31 * 8 + 10 = 258, kept as one byte: 0x02
}

TEST(MCPHTTPGate, FailingRandomSourceGivesNoToken) {
    // The buffer is filled although the source reports failure, so the return value has to decide.
    // Going by the buffer would produce a token of 64 zeros that anyone could guess.
    const auto token = MCPHTTPGate::newToken([](unsigned char* out, std::size_t size) {
        std::memset(out, 0, size);
        return false;
    });
    EXPECT_EQ(token, std::nullopt);
}

TEST(MCPHTTPGate, ClientSnippets) {
    EXPECT_EQ(MCPHTTPGate::claudeCommand(47821, "abc"),
              "claude mcp add --transport http tocka http://127.0.0.1:47821/mcp --header "
              "\"Authorization: Bearer abc\"");
    EXPECT_EQ(MCPHTTPGate::codexConfig(1024, "abc"),
              "[mcp_servers.tocka]\n"
              "url = \"http://127.0.0.1:1024/mcp\"\n"
              "http_headers = { \"Authorization\" = \"Bearer abc\" }");
    EXPECT_EQ(MCPHTTPGate::jsonConfig(65535, "abc"),
              "{\n"
              "  \"mcpServers\": {\n"
              "    \"tocka\": {\n"
              "      \"type\": \"http\",\n"
              "      \"url\": \"http://127.0.0.1:65535/mcp\",\n"
              "      \"headers\": { \"Authorization\": \"Bearer abc\" }\n"
              "    }\n"
              "  }\n"
              "}");
}

} // namespace
} // namespace tocka
