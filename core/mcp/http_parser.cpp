/*
 * Turns received bytes into a request or a ready refusal, and a response into bytes for the
 * socket. parse finds the end of the head, has parseHead decode what precedes it, then cuts out
 * the body by the announced length. parseHead works on views into the input and copies into its
 * result only what it keeps. No state survives a call, so the same growing buffer can be passed
 * again, and refusals are returned as values rather than thrown.
 */
#include "core/mcp/http_parser.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tocka::mcp {
namespace {

constexpr std::string_view kCRLF = "\r\n";

// U8_NEXT advances `i` past one code point and sets `c` negative for an ill-formed sequence. An
// empty text is valid.
bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Tab needs its own test because Unicode classes it as a control character, not a space separator.
bool isWhitespace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

HTTPResponse refusal(int status, std::string_view message) { return HTTPResponse::text(status, message); }

// "+5" is 5, "-0" is 0; none for anything else than an optional sign and decimal digits, for a
// value outside 64 bits and for a negative one.
std::optional<std::size_t> contentLength(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros do not count against the range.
    const auto firstNonZero = text.find_first_not_of('0');
    // Only zeros were left. Returning here, before the sign is looked at, is what makes "-0" count
    // as 0 while "-5" is refused below.
    if (firstNonZero == std::string_view::npos) return 0;
    text.remove_prefix(firstNonZero);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text is known to be all digits by now, so an error here means a value beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    if (negative) return std::nullopt;
    // Matters only where std::size_t is narrower than 64 bits; there the cast below would cut the
    // value.
    if (value > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return std::size_t(value);
}

// Any minor version passes, "HTTP/1.0" as well as "HTTP/1.1", but "HTTP/2" does not. Targets in
// other forms, such as "*" or a full URL, fail the slash test.
bool isRequestLineValid(std::string_view method, std::string_view target, std::string_view version) {
    if (!version.starts_with("HTTP/1.")) return false;
    if (method.empty()) return false;
    for (char c : method)
        if (c < 'A' || c > 'Z') return false;
    return target.starts_with('/');
}

} // namespace

// `extraHeaders` is taken by value so that its strings can be moved into the response.
HTTPResponse HTTPResponse::text(int status, std::string_view message, HTTPHeaderList extraHeaders) {
    HTTPResponse response;
    response.status = status;
    response.headers.reserve(1 + extraHeaders.size());
    response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    for (auto& header : extraHeaders) response.headers.push_back(std::move(header));
    response.body.reserve(message.size() + 1);
    response.body.append(message);
    response.body.push_back('\n');
    return response;
}

HTTPResponse HTTPResponse::json(std::string body, int status) {
    return HTTPResponse{status, {{"Content-Type", "application/json"}}, std::move(body)};
}

std::string_view HTTPResponse::reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Content-Length counts the bytes of `body`. Since `headers` is written unchanged, a caller that
// put one of the three fixed headers there would send it twice.
std::string HTTPResponse::serialized() const {
    std::string out;
    out.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(reasonPhrase(status)).append(kCRLF);
    for (const auto& [name, value] : headers) out.append(name).append(": ").append(value).append(kCRLF);
    out.append("Content-Length: ").append(std::to_string(body.size())).append(kCRLF);
    out.append("Connection: close").append(kCRLF);
    out.append("Cache-Control: no-store").append(kCRLF);
    out.append(kCRLF);
    out.append(body);
    return out;
}

namespace HTTPRequestParser {

// Walks inwards from both ends by whole code points, so a multi-byte space is removed entirely or
// not at all. The result is a view into `text`; if all of it is white space, `start` reaches the
// end and the view is empty.
std::string_view trimmedWhitespace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isWhitespace(c)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        // `start` is the lower limit, which keeps the backward step out of the part already
        // trimmed.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isWhitespace(c)) break;
        end = previous;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

std::string lowercased(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string out;
    if (ascii) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    // The root locale keeps the result independent of the system language; under Turkish rules "I"
    // would not become "i" and header lookups would miss.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::variant<Head, HTTPResponse> parseHead(std::string_view head, std::size_t maxBodyBytes) {
    // Has to come first: trimmedWhitespace and lowercased need valid UTF-8. The later cuts fall at
    // ASCII characters, so the pieces stay valid too.
    if (!isValidUtf8(head)) return refusal(400, "Bad request");

    // Lines split at every CR LF, empty ones kept; the first is the request line.
    std::vector<std::string_view> lines;
    // An empty head still yields one empty line, so lines.front() below exists and is refused as a
    // bad request line.
    for (std::size_t start = 0;;) {
        const auto end = head.find(kCRLF, start);
        lines.push_back(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + kCRLF.size();
    }

    // The request line: exactly three words between single spaces.
    std::vector<std::string_view> words;
    const std::string_view requestLine = lines.front();
    for (std::size_t start = 0;;) {
        const auto end = requestLine.find(' ', start);
        words.push_back(requestLine.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        // A fourth word already settles the refusal, so the rest is not split. A double space
        // produces an empty word: "GET  / HTTP/1.1" gives four.
        if (end == std::string_view::npos || words.size() > 3) break;
        start = end + 1;
    }
    if (words.size() != 3 || !isRequestLineValid(words[0], words[1], words[2]))
        return refusal(400, "Bad request line");

    Head result;
    auto& headers = result.request.headers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return refusal(400, "Bad header");
        std::string name = lowercased(line.substr(0, colon));
        // Refuses "Host : x" as well as a continuation line that starts with a space or tab.
        if (name.find_first_of(" \t") != std::string::npos) return refusal(400, "Bad header");
        const std::string_view value = trimmedWhitespace(line.substr(colon + 1));
        const auto existing = headers.find(name);
        if (existing == headers.end()) {
            headers.emplace(std::move(name), std::string(value));
        } else if (name == "content-length" || name == "host" || name == "authorization") {
            // Even an identical repeat is refused, as joining would turn two lengths of 5 into "5,
            // 5". `name` is still intact here, because only the first branch moves it.
            return refusal(400, "Duplicate " + name);
        } else {
            existing->second.append(", ").append(value);
        }
    }

    // Checked after all lines are read and ahead of the length, so a request with both headers
    // gets 501 whatever their order.
    if (headers.contains("transfer-encoding")) return refusal(501, "Chunked bodies are not supported");
    if (const auto header = headers.find("content-length"); header != headers.end()) {
        const auto length = contentLength(header->second);
        if (!length) return refusal(400, "Bad Content-Length");
        result.contentLength = *length;
    }
    // Without a Content-Length the default of 0 is compared.
    if (result.contentLength > maxBodyBytes) return refusal(413, "Body too large");

    const std::string_view target = words[1];
    // For "/mcp?x=1" this keeps "/mcp"; without a "?" the find gives npos and the whole target
    // stays.
    result.request.path = std::string(target.substr(0, target.find('?')));
    result.request.method = std::string(words[0]);
    return result;
}

// With a limit of 16384, a buffer of 16386 bytes ending in CR LF may go on: those two bytes start
// at 16384, which is still allowed. One more byte that is not CR rules it out.
bool terminatorStillPossible(std::string_view data, std::size_t maxHeaderBytes) {
    if (data.size() <= maxHeaderBytes) return true;
    // A terminator split across reads shows as its first bytes at the very end.
    for (std::size_t kept = 1; kept < terminator.size() && kept <= data.size(); ++kept) {
        const std::size_t start = data.size() - kept;
        if (start <= maxHeaderBytes && terminator.starts_with(data.substr(start))) return true;
    }
    return false;
}

HTTPParseResult parse(std::string_view data, std::size_t maxHeaderBytes, std::size_t maxBodyBytes) {
    const auto headEnd = data.find(terminator);
    if (headEnd == std::string_view::npos) {
        if (!terminatorStillPossible(data, maxHeaderBytes)) return HTTPParseInvalid{refusal(431, "Headers too large")};
        return HTTPParseNeedMore{};
    }
    // A terminator that starts too late gets the same refusal as none at all, so the answer does
    // not depend on how the bytes were split over reads.
    if (headEnd > maxHeaderBytes) return HTTPParseInvalid{refusal(431, "Headers too large")};

    auto head = parseHead(data.substr(0, headEnd), maxBodyBytes);
    if (auto* response = std::get_if<HTTPResponse>(&head)) return HTTPParseInvalid{std::move(*response)};
    auto& [request, length] = std::get<Head>(head);

    const std::string_view rest = data.substr(headEnd + terminator.size());
    // Nothing decoded is kept here; the next call with more bytes reads the head again. An
    // oversized body never waits, because parseHead has refused it by now.
    if (rest.size() < length) return HTTPParseNeedMore{};
    request.body = std::string(rest.substr(0, length));
    return HTTPParseComplete{std::move(request)};
}

} // namespace HTTPRequestParser

} // namespace tocka::mcp
