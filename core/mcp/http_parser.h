#pragma once
// The small HTTP/1.1 subset of the local MCP endpoint: one request per connection, a body only
// through Content-Length, and a response that always closes the connection.
//
// `HTTPRequestParser::parse` examines a whole receive buffer from its first byte and says
// whether it holds a complete request, a request to refuse (with the ready plain-text response),
// or a valid beginning that needs more bytes. It keeps no state; `HTTPRequestReader`
// (http_request_reader.h) gives the same answers incrementally for a connection.
//
// These types live in `tocka::mcp` because `tocka::HTTPRequest`/`tocka::HTTPResponse` are the
// web API client's outgoing request and answer (core/net/api_client.h).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tocka::mcp {

// One received request.
struct HTTPRequest {
    std::string method; // a non-empty run of "A"-"Z", as received
    std::string path;   // the target before its first "?"; begins with "/"; never percent-decoded
    // Lower-cased name -> value trimmed of white space at both ends. A repeated name holds the
    // values joined with ", " (Content-Length, Host and Authorization may not repeat).
    std::map<std::string, std::string> headers;
    std::string body; // exactly Content-Length bytes; empty without Content-Length

    bool operator==(const HTTPRequest&) const = default;
};

using HTTPHeaderList = std::vector<std::pair<std::string, std::string>>;

// One response to send.
struct HTTPResponse {
    int status = 200;
    HTTPHeaderList headers; // written in this order, names unchanged, repeats allowed
    std::string body;

    bool operator==(const HTTPResponse&) const = default;

    // Plain text: ("Content-Type", "text/plain; charset=utf-8"), then `extraHeaders`; the body is
    // `message` and one line feed. Every refusal of the parser and the gate is one of these.
    static HTTPResponse text(int status, std::string_view message, HTTPHeaderList extraHeaders = {});
    // ("Content-Type", "application/json") and the body as given.
    static HTTPResponse json(std::string body, int status = 200);

    // The bytes for the socket: status line, the headers in order, then always Content-Length,
    // "Connection: close" and "Cache-Control: no-store", an empty line and the body; CR LF lines.
    std::string serialized() const;

    // The phrase of the status line; "Status" for a code without one of its own.
    static std::string_view reasonPhrase(int status);
};

struct HTTPParseComplete {
    HTTPRequest request;
    bool operator==(const HTTPParseComplete&) const = default;
};
struct HTTPParseInvalid {
    HTTPResponse response; // the refusal to send at once
    bool operator==(const HTTPParseInvalid&) const = default;
};
struct HTTPParseNeedMore {
    bool operator==(const HTTPParseNeedMore&) const = default;
};
using HTTPParseResult = std::variant<HTTPParseComplete, HTTPParseInvalid, HTTPParseNeedMore>;

namespace HTTPRequestParser {

// A head (request line and header lines, without the blank line) may be this long and no longer.
inline constexpr std::size_t maxHeaderBytes = 16384;
// A Content-Length above this is refused from the header alone, before any body byte arrives.
inline constexpr std::size_t maxBodyBytes = 1048576;

// Reads `data`, everything received on the connection so far, from its first byte. Refusals,
// in the order the checks run:
//   431 "Headers too large"   a head longer than maxHeaderBytes, or no CR LF CR LF that could
//                             still start within maxHeaderBytes (a buffer up to 3 bytes longer
//                             that ends in the first bytes of one waits for the rest)
//   400 "Bad request"         the head is not UTF-8
//   400 "Bad request line"    not "METHOD SP /target SP HTTP/1.x" with single spaces, capitals
//   400 "Bad header"          no ":", an empty name, a space or tab in the name
//   400 "Duplicate <name>"    a second content-length, host or authorization
//   501 "Chunked bodies are not supported"  any Transfer-Encoding
//   400 "Bad Content-Length"  not an optionally signed decimal that fits 64 bits and is >= 0
//   413 "Body too large"      Content-Length above maxBodyBytes
// A bare-LF request never shows the terminator, so it waits and then gets 431. Bytes after the
// body are ignored. Never fails in any other way.
HTTPParseResult parse(std::string_view data, std::size_t maxHeaderBytes = HTTPRequestParser::maxHeaderBytes,
                      std::size_t maxBodyBytes = HTTPRequestParser::maxBodyBytes);

// The four bytes that end a head.
inline constexpr std::string_view terminator = "\r\n\r\n";

// Whether `data`, which holds no terminator, may still get one that starts within
// maxHeaderBytes: while it is no longer than that, or while it ends in the first one to three
// bytes of a terminator starting there. Where this is false the head is too large.
bool terminatorStillPossible(std::string_view data, std::size_t maxHeaderBytes);

// What a head (the bytes before the terminator, at most maxHeaderBytes long) says: a refusal, or
// the request without its body and the announced body length. Shared by `parse` and the reader.
struct Head {
    HTTPRequest request; // body empty
    std::size_t contentLength = 0;
};
std::variant<Head, HTTPResponse> parseHead(std::string_view head, std::size_t maxBodyBytes);

// The text without white space at both ends: space, tab and the other Unicode space separators
// (U+00A0, U+2000...U+200A, U+3000, ...); line feeds and carriage returns stay. `text` must be
// valid UTF-8.
std::string_view trimmedWhitespace(std::string_view text);
// The text lower-cased by the Unicode rules ("HOST" and "Host" become "host"). Valid UTF-8 in.
std::string lowercased(std::string_view text);

} // namespace HTTPRequestParser

} // namespace tocka::mcp
