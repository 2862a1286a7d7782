// Request bodies through JSON-RPC and the MCP router. Every reply must read back as a JSON
// object that writes out to the very same bytes, and any value read from the input must survive
// writing and reading again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "core/mcp/json_rpc.h"
#include "core/mcp/json_value.h"
#include "core/mcp/mcp_router.h"
#include "core/mcp/tool_catalogue.h"

using namespace tocka;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void checkReply(const std::string& bytes) {
    const auto reply = JSONValue::decode(bytes);
    if (!reply || reply->kind() != JSONValue::Kind::object) fail("a reply is not a JSON object");
    if (reply->encoded() != bytes) fail("a reply does not write back to its own bytes");
    const JSONValue* version = reply->member("jsonrpc");
    if (!version || !version->stringValue() || *version->stringValue() != "2.0") fail("a reply lacks jsonrpc 2.0");
    if (!reply->member("id") || (!reply->member("result") && !reply->member("error"))) fail("a reply lacks members");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    if (const auto value = JSONValue::decode(body)) {
        const std::string written = value->encoded();
        const auto again = JSONValue::decode(written);
        if (!again || !(*again == *value)) fail("a value changes when written and read again");
        if (again->encoded() != written) fail("writing is not stable");
    }

    const MCPDispatch dispatch = MCPRouter::handle(body, "1.0");
    if (const auto* reply = std::get_if<MCPReply>(&dispatch)) {
        checkReply(reply->bytes);
    } else if (const auto* call = std::get_if<MCPCallTool>(&dispatch)) {
        if (!MCPTools::spec(call->name)) fail("a tool call names no tool of the catalogue");
        JSONValue::Object arguments(call->arguments.begin(), call->arguments.end());
        checkReply(JSONRPC::result(call->id, MCPTools::structuredResult(JSONValue::object(std::move(arguments)))));
    }
    return 0;
}
