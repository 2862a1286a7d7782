// The incremental request reader against the stateless parser: the input is cut into chunks at
// points taken from its first bytes, and after every chunk the reader must answer exactly what
// the parser answers for everything received so far. Small limits are chosen now and then so
// that the size refusals are reached with short inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/mcp/http_parser.h"
#include "core/mcp/http_request_reader.h"

using namespace tocka::mcp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t mode = data[0];
    std::size_t maxHeader = HTTPRequestParser::maxHeaderBytes;
    std::size_t maxBody = HTTPRequestParser::maxBodyBytes;
    if (mode & 1) {
        maxHeader = data[1];
        maxBody = data[2];
    }
    std::uint32_t state = std::uint32_t(data[1]) << 8 | data[2];
    const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);

    HTTPRequestReader reader(maxHeader, maxBody);
    std::size_t at = 0;
    int chunks = 0;
    while (at < input.size() || chunks == 0) {
        state = state * 1103515245u + 12345u;
        std::size_t length = (state >> 16) % (mode & 2 ? 8 : 4096);
        // Keep the number of prefixes bounded: the parser reads every prefix from its start.
        if (++chunks >= 64) length = input.size() - at;
        length = std::min(length, input.size() - at);
        const HTTPParseResult got = reader.append(input.substr(at, length));
        at += length;
        const HTTPParseResult expected = HTTPRequestParser::parse(input.substr(0, at), maxHeader, maxBody);
        if (!(got == expected)) {
            std::fprintf(stderr, "reader and parser disagree after %zu of %zu bytes\n", at, input.size());
            std::abort();
        }
        if (at == input.size()) break;
    }
    return 0;
}
