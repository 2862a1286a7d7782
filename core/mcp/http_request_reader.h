#pragma once
// Reads one HTTP request from a connection chunk by chunk. Each `append` answers exactly what
// `HTTPRequestParser::parse` would answer for everything received so far, without examining the
// whole buffer again: the search for the blank line resumes where it stopped, looks no further
// than a head may reach, and the head is decoded once. A client that sends one byte at a time
// therefore costs linear, not quadratic, work.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/mcp/http_parser.h"

namespace tocka::mcp {

class HTTPRequestReader {
public:
    explicit HTTPRequestReader(std::size_t maxHeaderBytes = HTTPRequestParser::maxHeaderBytes,
                               std::size_t maxBodyBytes = HTTPRequestParser::maxBodyBytes);

    // Adds received bytes (possibly none) and answers for the whole buffer. Once the answer is
    // complete or invalid, the connection has its answer; later bytes change nothing that matters.
    HTTPParseResult append(std::string_view bytes);

    // Everything received so far.
    const std::string& buffer() const { return buffer_; }

private:
    std::size_t maxHeaderBytes_;
    std::size_t maxBodyBytes_;
    std::string buffer_;
    // Positions below this were examined as starts of the terminator and hold none.
    std::size_t searchedUpTo_ = 0;
    // Where the terminator starts, once found within the head limit.
    std::optional<std::size_t> headEnd_;
    // The decoded head, once the terminator was found.
    std::optional<std::variant<HTTPRequestParser::Head, HTTPResponse>> head_;
};

} // namespace tocka::mcp
