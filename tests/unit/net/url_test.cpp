/*
 * Checks how text becomes a URL, how it prints again and how path components are appended. Parsing
 * yields an optional that is empty for text it refuses, so good addresses are compared part by
 * part and bad ones only for emptiness. Appending works on a parsed base and is checked through
 * the printed form or the path.
 */
#include "core/net/url.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(URLTest, ParsesAbsoluteWebAddresses) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        std::optional<std::uint16_t> port;
        const char* path;
        const char* printed;
    };
    // Scheme and host come out in lower case, while the path keeps its case and its escapes. An
    // address without a port keeps std::nullopt rather than a scheme default. IPv6 brackets are
    // left out of host and put back when printing.
    const Case cases[] = {
        {"https://api.tocka.app", "https", "api.tocka.app", std::nullopt, "", "https://api.tocka.app"},
        {"HTTP://LocalHost:8080/A/b%20c/", "http", "localhost", 8080, "/A/b%20c/", "http://localhost:8080/A/b%20c/"},
        {"http://127.0.0.1:8787/", "http", "127.0.0.1", 8787, "/", "http://127.0.0.1:8787/"},
        {"http://[::1]:99/x", "http", "::1", 99, "/x", "http://[::1]:99/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::parse(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->toString(), c.printed);
    }
}

TEST(URLTest, RefusesAnythingElse) {
    // Ports must lie in 1 to 65535 and be digits only; user info, queries, fragments, blanks, line
    // breaks and broken escapes are refused too.
    for (const char* text : {"", "tocka.app", "api dot tocka", "/api", "https:api.tocka.app", "https://",
                             "https://user:pw@api.tocka.app/", "https://api.tocka.app/?q=1", "https://a.app/#top",
                             "https://a.app/a b", "https://a..app/", "https://a.app:0/", "https://a.app:65536/",
                             "https://a.app:/", "https://a.app:80x/", "http://[::1/", "http://[zz]/", "1http://a.app/",
                             "https://a.app/%zz", "https://a\napp/"}) {
        EXPECT_FALSE(URL::parse(text)) << text;
    }
}

TEST(URLTest, AppendsPathComponents) {
    for (const char* base : {"https://api.tocka.app", "https://api.tocka.app/"})
        EXPECT_EQ(URL::parse(base)->appendingPathComponents("api/telemetry").toString(),
                  "https://api.tocka.app/api/telemetry");
    EXPECT_EQ(URL::parse("http://127.0.0.1:8787/v1/")->appendingPathComponents("api/telemetry/clicks").toString(),
              "http://127.0.0.1:8787/v1/api/telemetry/clicks");
    // The slash separates components and stays, but a question mark becomes %3F, so it cannot
    // begin a query.
    EXPECT_EQ(URL::parse("https://a.app")->appendingPathComponents("a b/c?d").path, "/a%20b/c%3Fd");
}

} // namespace
} // namespace tocka
