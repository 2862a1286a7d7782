/*
 * Pins how raw bytes become an HTTP request, and how a response becomes bytes again.
 * HTTPRequestParser::parse looks at the whole buffer received so far and answers that it needs
 * more, that the request is complete, or that it is refused with a given response.
 * HTTPRequestReader takes the same bytes in pieces through append, and after each piece its answer
 * must equal that of the parser for everything received until then. One table of inputs serves
 * both, with extra cases where the end of the head falls on the size limit.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/mcp/http_parser.h"
#include "core/mcp/http_request_reader.h"

namespace tocka::mcp {
namespace {

using namespace std::string_literals;
using Headers = std::map<std::string, std::string>;

// Ends with the line break of the request line, so header lines can follow at once; one more CR LF
// with no headers closes the head.
const std::string kPost = "POST /mcp HTTP/1.1\r\n";

// Wraps the response in the variant that parse returns, so that expected and actual results can be
// compared directly.
HTTPParseResult refused(int status, const std::string& text) {
    return HTTPParseInvalid{HTTPResponse::text(status, text)};
}

// Header names must be given in lower case here, as the parser lowers them: "Host" in the input is
// expected as "host".
HTTPParseResult complete(std::string method, std::string path, Headers headers, std::string body = {}) {
    return HTTPParseComplete{HTTPRequest{std::move(method), std::move(path), std::move(headers), std::move(body)}};
}

// Turns a result into readable text for failure messages, since GoogleTest cannot print the
// variant's contents by itself.
std::string describe(const HTTPParseResult& result) {
    if (std::holds_alternative<HTTPParseNeedMore>(result)) return "needMore";
    if (const auto* invalid = std::get_if<HTTPParseInvalid>(&result))
        return "invalid " + std::to_string(invalid->response.status) + " " + invalid->response.body;
    // Having ruled out the other two outcomes, this takes completion for granted; std::get would
    // throw for any further alternative added to the variant.
    const auto& request = std::get<HTTPParseComplete>(result).request;
    std::string text = "complete " + request.method + " " + request.path + " [" + request.body + "]";
    for (const auto& [name, value] : request.headers) text += " " + name + "=" + value;
    return text;
}

struct Case {
    const char* name;
    std::string data;
    HTTPParseResult expected;
};

std::vector<Case> requestTable() {
    // The request line takes 14 bytes, its line break 2 and "X: " 3, which makes 19. With 16384 -
    // 19 = 16365 letters the head is exactly at the limit, not counting the blank line that ends
    // it.
    const std::string head16384 = "GET / HTTP/1.1\r\nX: " + std::string(16384 - 19, 'a');
    // Rows with two faults fix the order of refusals: a duplicate header is reported before
    // Transfer-Encoding, and that before a bad Content-Length. The length is a signed 64-bit
    // decimal, so +5 and -0 pass; 9223372036854775808 is one above the maximum and malformed,
    // while one less is a number and fails merely as too large. Inputs holding a NUL need the s
    // suffix, because a plain literal would be cut off there. Bytes beyond the declared length are
    // left out of the body.
    return {
        // Waiting and the header limit.
        {"empty buffer", "", HTTPParseNeedMore{}},
        {"16384 bytes without a blank line", std::string(16384, 'a'), HTTPParseNeedMore{}},
        {"16385 bytes without a blank line", std::string(16385, 'a'), refused(431, "Headers too large")},
        {"head of exactly 16384 bytes", head16384 + "\r\n\r\n",
         complete("GET", "/", {{"x", std::string(16384 - 19, 'a')}})},
        {"head of 16385 bytes", head16384 + "a\r\n\r\n", refused(431, "Headers too large")},
        {"bare line feeds never end the head", "POST /mcp HTTP/1.1\nHost: a\n\n", HTTPParseNeedMore{}},
        {"bare line feeds past the limit", "POST /mcp HTTP/1.1\n" + std::string(16400, '\n'),
         refused(431, "Headers too large")},
        // UTF-8 and NUL in the head.
        {"invalid UTF-8 in a header", kPost + "X: \xC3\x28\r\n\r\n", refused(400, "Bad request")},
        {"overlong UTF-8 in the target", "GET /\xC0\xAF HTTP/1.1\r\n\r\n", refused(400, "Bad request")},
        {"NUL in a header value is kept", kPost + "X: a\0b\r\n\r\n"s, complete("POST", "/mcp", {{"x", "a\0b"s}})},
        {"NUL in the method", "PO\0ST / HTTP/1.1\r\n\r\n"s, refused(400, "Bad request line")},
        {"non-ASCII value is kept, Unicode spaces trimmed", kPost + "X: \xC2\xA0\xC3\xA9\xE3\x80\x80\r\n\r\n",
         complete("POST", "/mcp", {{"x", "\xC3\xA9"}})},
        // The request line.
        {"empty head", "\r\n\r\n", refused(400, "Bad request line")},
        {"two spaces after the method", "GET  / HTTP/1.1\r\n\r\n", refused(400, "Bad request line")},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", refused(400, "Bad request line")},
        {"target without a slash", "GET mcp HTTP/1.1\r\n\r\n", refused(400, "Bad request line")},
        {"HTTP/2", "GET / HTTP/2\r\n\r\n", refused(400, "Bad request line")},
        {"trailing space after the version", "GET / HTTP/1.1 \r\n\r\n", refused(400, "Bad request line")},
        {"HTTP/1.0 passes", "GET / HTTP/1.0\r\n\r\n", complete("GET", "/", {})},
        {"query cut, fragment and escapes kept", "GET /a%20b#c?x=1?y HTTP/1.1\r\n\r\n",
         complete("GET", "/a%20b#c", {})},
        // Header lines.
        {"space before the colon", kPost + "Host : a\r\n\r\n", refused(400, "Bad header")},
        {"tab in the name", kPost + "Ho\tst: a\r\n\r\n", refused(400, "Bad header")},
        {"line beginning with a colon", kPost + ": a\r\n\r\n", refused(400, "Bad header")},
        {"line without a colon", kPost + "Host\r\n\r\n", refused(400, "Bad header")},
        {"further colons stay in the value", kPost + "Host:  127.0.0.1:47821 \t\r\n\r\n",
         complete("POST", "/mcp", {{"host", "127.0.0.1:47821"}})},
        {"repeated names are joined", kPost + "Accept: a\r\naccept: b\r\n\r\n",
         complete("POST", "/mcp", {{"accept", "a, b"}})},
        {"duplicate host, equal values", kPost + "Host: a\r\nHOST: a\r\n\r\n", refused(400, "Duplicate host")},
        {"duplicate authorization", kPost + "Authorization: a\r\nauthorization: b\r\n\r\n",
         refused(400, "Duplicate authorization")},
        {"duplicate content-length", kPost + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n",
         refused(400, "Duplicate content-length")},
        {"duplicate decided before transfer-encoding",
         kPost + "Transfer-Encoding: chunked\r\nHost: a\r\nHost: b\r\n\r\n", refused(400, "Duplicate host")},
        {"transfer-encoding identity", kPost + "Transfer-Encoding: identity\r\n\r\n",
         refused(501, "Chunked bodies are not supported")},
        {"transfer-encoding before a bad length", kPost + "Transfer-Encoding: chunked\r\nContent-Length: x\r\n\r\n",
         refused(501, "Chunked bodies are not supported")},
        // Content-Length.
        {"+5", kPost + "Content-Length: +5\r\n\r\nabcde", complete("POST", "/mcp", {{"content-length", "+5"}}, "abcde")},
        {"-0", kPost + "Content-Length: -0\r\n\r\n", complete("POST", "/mcp", {{"content-length", "-0"}})},
        {"spaces around the digits", kPost + "Content-Length:  2 \r\n\r\nab",
         complete("POST", "/mcp", {{"content-length", "2"}}, "ab")},
        {"-1", kPost + "Content-Length: -1\r\n\r\n", refused(400, "Bad Content-Length")},
        {"5x", kPost + "Content-Length: 5x\r\n\r\n", refused(400, "Bad Content-Length")},
        {"empty", kPost + "Content-Length:\r\n\r\n", refused(400, "Bad Content-Length")},
        {"hexadecimal", kPost + "Content-Length: 0x10\r\n\r\n", refused(400, "Bad Content-Length")},
        {"sign alone", kPost + "Content-Length: +\r\n\r\n", refused(400, "Bad Content-Length")},
        {"above 64 bits", kPost + "Content-Length: 9223372036854775808\r\n\r\n", refused(400, "Bad Content-Length")},
        {"largest 64-bit value is too large a body", kPost + "Content-Length: 9223372036854775807\r\n\r\n",
         refused(413, "Body too large")},
        {"1048577 before any body byte", kPost + "Content-Length: 1048577\r\n\r\n", refused(413, "Body too large")},
        {"1048576 waits for its body", kPost + "Content-Length: 1048576\r\n\r\n", HTTPParseNeedMore{}},
        // The body.
        {"9 of 10 body bytes", kPost + "Content-Length: 10\r\n\r\n123456789", HTTPParseNeedMore{}},
        {"12 bytes for a length of 10", kPost + "Content-Length: 10\r\n\r\n123456789abc",
         complete("POST", "/mcp", {{"content-length", "10"}}, "123456789a")},
        {"no length: complete at the blank line", kPost + "Host: a\r\n\r\nextra",
         complete("POST", "/mcp", {{"host", "a"}})},
        {"a second request after the first is ignored", kPost + "\r\nGET / HTTP/1.1\r\n\r\n",
         complete("POST", "/mcp", {})},
    };
}

TEST(HTTPRequestParser, Table) {
    for (const auto& c : requestTable()) {
        const auto result = HTTPRequestParser::parse(c.data);
        EXPECT_EQ(result, c.expected) << c.name << ": got " << describe(result);
    }
}

TEST(HTTPRequestParser, WholeMebibyteBodyIsAccepted) {
    // 1048576 is the largest length allowed; the table refuses 1048577 from the head alone.
    const std::string body(1048576, '[');
    const auto result = HTTPRequestParser::parse(kPost + "Content-Length: 1048576\r\n\r\n" + body);
    // Stops the test here on another outcome, as std::get on the next line would throw.
    ASSERT_TRUE(std::holds_alternative<HTTPParseComplete>(result)) << describe(result);
    EXPECT_EQ(std::get<HTTPParseComplete>(result).request.body, body);
}

TEST(HTTPRequestParser, SliceIsReadFromItsOwnStart) {
    // The view begins 4 bytes into the buffer, after "junk". The parser has to count positions
    // from the start of the view, not of the string beneath it.
    const std::string buffer = "junk" + kPost + "\r\n";
    EXPECT_EQ(HTTPRequestParser::parse(std::string_view(buffer).substr(4)), complete("POST", "/mcp", {}));
}

// A head at the limit whose terminator arrives in two reads, split at each of its bytes: every
// received prefix waits (at most 3 bytes past the limit) and the whole is the same request the
// single read gives. One byte more, or a byte that cannot go on to the terminator, is too large.
TEST(HTTPRequestParser, HeadAtTheLimitWithItsTerminatorSplit) {
    const std::string value(16384 - 19, 'a');
    const std::string head = "GET / HTTP/1.1\r\nX: " + value;
    // Guards the 19 used above: if the prefix or the limit changes, this fails first, before the
    // cases below give confusing results.
    ASSERT_EQ(head.size(), HTTPRequestParser::maxHeaderBytes);
    const std::string terminator(HTTPRequestParser::terminator);
    const HTTPParseResult request = complete("GET", "/", {{"x", value}});
    const HTTPParseResult tooLarge = refused(431, "Headers too large");
    // Past the limit, what follows the head must be a beginning of CR LF CR LF. So three extra
    // bytes can still wait, while a single "a" or a lone line feed is refused at once.
    const struct {
        std::string received; // what the first read left in the buffer
        HTTPParseResult expected;
    } cases[] = {
        {head, HTTPParseNeedMore{}},
        {head + "\r", HTTPParseNeedMore{}},
        {head + "\r\n", HTTPParseNeedMore{}},
        {head + "\r\n\r", HTTPParseNeedMore{}},
        {head + terminator, request},
        {head + "a", tooLarge},
        {head + "a\r", tooLarge},
        {head + "a\r\n\r", tooLarge},
        {head + "\n", tooLarge},
        {head + "\r\r", tooLarge},
        {head + "\r\n\n", tooLarge},
        {head + "\r\n\rx", tooLarge},
    };
    for (const auto& c : cases) {
        // Traces just the bytes after the head, as the 16384 before them are the same in each case
        // and would swamp the message.
        SCOPED_TRACE(c.received.substr(head.size()));
        EXPECT_EQ(HTTPRequestParser::parse(c.received), c.expected) << describe(HTTPRequestParser::parse(c.received));
        // The reader keeps what it has been given, so each case needs a new one.
        HTTPRequestReader reader;
        EXPECT_EQ(reader.append(c.received), c.expected);
    }
    // The upper bound is inclusive: with all 4 terminator bytes in the first piece, the request is
    // already complete and the second piece brings only ignored bytes. The reader must then give
    // the same request again.
    for (std::size_t split = 0; split <= terminator.size(); ++split) {
        SCOPED_TRACE("split after " + std::to_string(split) + " terminator bytes");
        const std::string first = head + terminator.substr(0, split);
        const std::string all = head + terminator + "ignored";
        EXPECT_EQ(HTTPRequestParser::parse(all), request);
        HTTPRequestReader reader;
        // For splits 0 to 3 this is a wait, and for 4 the finished request; asking the parser
        // covers both.
        EXPECT_EQ(reader.append(first), HTTPRequestParser::parse(first));
        EXPECT_EQ(reader.append(std::string_view(all).substr(first.size())), request);
        // One byte at a time after the head, too.
        const HTTPParseResult waits = HTTPParseNeedMore{};
        // Feeds the head whole and then single bytes, so the reader has to recognise a terminator
        // spread over several calls.
        HTTPRequestReader bytewise;
        EXPECT_EQ(bytewise.append(head), waits);
        // Waiting is expected until the fourth terminator byte. That byte is reached only when
        // split is 4, at i = 3, where i + 1 is no longer below 4.
        for (std::size_t i = 0; i < split; ++i)
            EXPECT_EQ(bytewise.append(terminator.substr(i, 1)), i + 1 < terminator.size() ? waits : request);
        // Delivers whatever part of the terminator is still due, followed by the ignored bytes.
        EXPECT_EQ(bytewise.append(std::string_view(all).substr(first.size())), request);
    }
}

TEST(HTTPRequestReader, GivesTheParsersAnswerForEveryPrefixOfRandomSplits) {
    // The fixed seed makes a run repeatable, so a failing split can be produced again with the
    // same standard library.
    std::mt19937 random(20240611);
    std::vector<std::string> inputs;
    // Takes only the inputs; the expected results come from the parser at each step.
    for (const auto& c : requestTable()) inputs.push_back(c.data);
    // Terminators that straddle the head limit and arrive after a 431.
    inputs.push_back(std::string(16381, 'a') + "\r\n\r\n");
    // The letters end at byte 16382, so the terminator takes bytes 16383 to 16386 and crosses the
    // limit of 16384. The head itself is short enough, so the reader must not refuse it as too
    // large while the terminator is arriving.
    inputs.push_back(std::string(16382, 'a') + "\r\n\r\n");
    inputs.push_back(std::string(16383, 'a') + "\r\n\r\n");
    // Here the head is one byte too long, and the refusal comes with the last letter. The
    // terminator that follows must not turn it into another answer.
    inputs.push_back(std::string(16385, 'a') + "\r\n\r\n");
    for (const auto& input : inputs) {
        for (int round = 0; round < 6; ++round) {
            HTTPRequestReader reader;
            std::size_t at = 0;
            // One-byte steps in the first round, random chunks in the others.
            while (at < input.size()) {
                std::size_t size = 1;
                // The largest chunk grows with the round, from 3000 bytes in round 1 to 15000 in
                // round 5. Size 0 can be drawn too, so an empty append must repeat the current
                // answer; the loop still moves on with a later draw.
                if (round > 0) size = std::uniform_int_distribution<std::size_t>(0, round * 3000)(random);
                // Cuts the chunk to what is left, so that at ends exactly on the input's size and
                // the byte count in the failure message stays true.
                size = std::min(size, input.size() - at);
                const auto got = reader.append(std::string_view(input).substr(at, size));
                at += size;
                // Parses everything received so far from the beginning. This is the reference:
                // whatever the reader remembers between calls must not show in its answers.
                const auto expected = HTTPRequestParser::parse(std::string_view(input).substr(0, at));
                // An assertion rather than an expectation, because after one mismatch the
                // following prefixes would mostly repeat it.
                ASSERT_EQ(got, expected) << "after " << at << " of " << input.size() << " bytes: "
                                         << describe(got) << " vs " << describe(expected);
                if (round == 0 && at > 20000) break; // long inputs: the first bytes one at a time suffice
            }
        }
    }
}

TEST(HTTPResponse, Serialized) {
    struct SerializeCase {
        const char* name;
        HTTPResponse response;
        std::string expected;
    };
    // The response's own headers come first, in their given order and with repeats kept, then the
    // length, Connection and Cache-Control. The text helper adds a line feed to the body, so "Not
    // found" with 9 characters has a length of 10; the json helper adds nothing, and "{}" stays at
    // 2. A response built without headers gets no Content-Type.
    const SerializeCase cases[] = {
        {"plain text 404", HTTPResponse::text(404, "Not found"),
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 10\r\n"
         "Connection: close\r\nCache-Control: no-store\r\n\r\nNot found\n"},
        {"extra headers after the type", HTTPResponse::text(401, "No", {{"WWW-Authenticate", "Bearer"}}),
         "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain; charset=utf-8\r\nWWW-Authenticate: Bearer\r\n"
         "Content-Length: 3\r\nConnection: close\r\nCache-Control: no-store\r\n\r\nNo\n"},
        {"json", HTTPResponse::json("{}"),
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n"
         "Cache-Control: no-store\r\n\r\n{}"},
        {"202 without headers or body", HTTPResponse{202, {}, {}},
         "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n"},
        {"status outside the table", HTTPResponse{299, {{"A", "1"}, {"A", "2"}}, "x"},
         "HTTP/1.1 299 Status\r\nA: 1\r\nA: 2\r\nContent-Length: 1\r\nConnection: close\r\n"
         "Cache-Control: no-store\r\n\r\nx"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.response.serialized(), c.expected) << c.name;
}

TEST(HTTPResponse, ReasonPhrases) {
    // The last two rows cover the fallback: a status that the table does not hold, even a standard
    // one such as 204, gets the neutral word "Status", so the status line always has a phrase.
    const std::pair<int, std::string_view> cases[] = {
        {200, "OK"}, {202, "Accepted"}, {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {411, "Length Required"}, {413, "Content Too Large"},
        {415, "Unsupported Media Type"}, {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {503, "Service Unavailable"},
        {204, "Status"}, {0, "Status"},
    };
    for (const auto& [status, phrase] : cases) EXPECT_EQ(HTTPResponse::reasonPhrase(status), phrase) << status;
}

} // namespace
} // namespace tocka::mcp
