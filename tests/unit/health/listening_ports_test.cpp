/*
 * Feeds listing text in the format of lsof to a parser and checks the listening ports that come
 * out. Lines are split into fields at spaces, the last TCP field marks where the endpoint follows,
 * and rows of the same process and port become one entry with several addresses. Lines that do not
 * fit are dropped without failing the rest. The helpers for endpoints and escapes are also tested
 * on their own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/health/listening_ports.h"

namespace tocka {
namespace {

// The header has nine fields, enough for a row, but no TCP field, which is why it yields no port.
constexpr const char* kHeader = "COMMAND     PID USER   FD   TYPE  DEVICE SIZE/OFF NODE NAME\n";

// The row has ten fields with single spaces between them, so an argument that contains a space
// would shift the fields after it.
std::string row(const std::string& command, const std::string& pid, const std::string& name) {
    return command + " " + pid + " ada 23u IPv4 0x1234 0t0 TCP " + name + " (LISTEN)\n";
}

TEST(ListeningPortsTest, ParsesMergesAndSorts) {
    // Seven rows make five entries: the repeated node row disappears, and the two vite rows join
    // into one with both addresses. Port leads the sort order, so java comes last despite having
    // the lowest pid.
    const std::string text = std::string(kHeader) + row("node", "4242", "*:3000") + row("node", "4242", "*:3000") +
                             row("vite", "77", "127.0.0.1:5173") + row("vite", "77", "[::1]:5173") +
                             row("python3", "12", "192.168.1.4:80") + row("other", "11", "*:80") +
                             row("java", "9", "[fe80::1%eth0]:8080");
    auto ports = ListeningPortParser::parse(text);
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].id(), "11:80");
    EXPECT_EQ(ports[1].id(), "12:80");
    EXPECT_EQ(ports[2], (ListeningPort{"node", 4242, "ada", {"*"}, 3000}));
    EXPECT_FALSE(ports[2].isLocalOnly());
    EXPECT_EQ(ports[3].addresses, (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_TRUE(ports[3].isLocalOnly());
    // The brackets go, but the zone after the percent sign stays part of the address.
    EXPECT_EQ(ports[4].addresses, (std::vector<std::string>{"fe80::1%eth0"}));
    // CR LF ends and blank lines change nothing.
    std::string crlf;
    // Each line end becomes two CR LF pairs, which adds a blank line after each row as well.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n\r\n") : std::string(1, c);
    EXPECT_EQ(ListeningPortParser::parse(crlf), ports);
    // The three bytes are U+2028, a Unicode line separator, placed before the second row; that row
    // must still be found.
    EXPECT_EQ(ListeningPortParser::parse(std::string(kHeader) + row("a", "1", "*:1") + "\xE2\x80\xA8" + row("b", "2", "*:2")).size(), 2u);
}

TEST(ListeningPortsTest, LinesThatAreNotListenersAreDropped) {
    // Each text breaks one rule. The pid 2147483648 is one more than a 32-bit int holds, and ports
    // must lie in 1..65535. In the last case the tabs glue three columns into one field, which
    // leaves eight fields, too few for a row.
    const char* cases[] = {
        "",
        kHeader,
        "node 1 ada 23u IPv4 0x1 0t0 UDP *:3000 (LISTEN)\n",  // no TCP
        "node 1 ada 23u IPv4 0x1 TCP *:3000\n",                // 8 fields
        "node x1 ada 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n",  // pid not a number
        "node 2147483648 ada 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n",
        "TCP 1 TCP a b c d e *:3000\n",                         // "TCP" only at 0 and 2
        "node 1 ada 23u IPv4 0x1 0t0 *:3000 TCP\n",            // TCP last
        "node 1 ada 23u IPv4 0x1 0t0 TCP *:0 (LISTEN)\n",
        "node 1 ada 23u IPv4 0x1 0t0 TCP *:65536 (LISTEN)\n",
        "node 1 ada 23u IPv4 0x1 0t0 TCP *:http (LISTEN)\n",
        "node 1 ada 23u IPv4 0x1 0t0 TCP *: (LISTEN)\n",
        "node\t1\tada 23u IPv4 0x1 0t0 TCP *:80 (LISTEN)\n",     // tabs are no separators
    };
    for (const char* c : cases) EXPECT_TRUE(ListeningPortParser::parse(c).empty()) << c;
    // Two "TCP" fields: the later one decides.
    auto two = ListeningPortParser::parse("node 1 ada TCP IPv4 0x1 0t0 TCP *:81 (LISTEN)\n");
    // Stops the test here if the size is wrong, since reading two[0] from an empty vector would be
    // undefined. Taking the first TCP field would give IPv4 as the endpoint, which has no port.
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].port, 81);
    // NULs and invalid UTF-8 inside a line stay in its fields without harm.
    auto odd = ListeningPortParser::parse(std::string("n\0\xFF 5 ada 1u IPv6 0x1 0t0 TCP [::1]:9 (LISTEN)\n", 47));
    ASSERT_EQ(odd.size(), 1u);
    // The length is given because a string built from the bare literal would end at the NUL.
    EXPECT_EQ(odd[0].command, std::string("n\0\xFF", 3));
}

TEST(ListeningPortsTest, Endpoints) {
    using E = std::optional<std::pair<std::string, int>>;
    // The split is at the last colon, since an IPv6 address has colons of its own. An empty
    // address stands for all of them and becomes "*"; text without a colon gives no endpoint.
    EXPECT_EQ(ListeningPortParser::parseEndpoint("*:3000"), E({"*", 3000}));
    EXPECT_EQ(ListeningPortParser::parseEndpoint("127.0.0.1:5173"), E({"127.0.0.1", 5173}));
    EXPECT_EQ(ListeningPortParser::parseEndpoint("[::1]:8080"), E({"::1", 8080}));
    EXPECT_EQ(ListeningPortParser::parseEndpoint(":80"), E({"*", 80}));
    EXPECT_EQ(ListeningPortParser::parseEndpoint("localhost"), std::nullopt);
}

TEST(ListeningPortsTest, SystemServicesAndEscapes) {
    struct Case {
        const char* command;
        bool system;
    };
    // ControlCe, mDNSRespo and systemd-r have nine characters, the width to which lsof cuts
    // command names by default, so the cut forms have to match. Upper and lower case matter, as
    // Launchd shows.
    const Case cases[] = {{"com.apple.x", true}, {"ControlCenter", true}, {"ControlCe", true}, {"mDNSRespo", true},
                          {"mDNSResponder", false}, {"Launchd", false}, {"sshd", true}, {"systemd-r", true},
                          {"node", false}};
    for (const Case& c : cases) EXPECT_EQ((ListeningPort{c.command, 1, "", {"*"}, 1}).isSystemService(), c.system) << c.command;

    // An escape needs two characters that read as a hex number; otherwise the text stays as it
    // was, also when it ends too early.
    EXPECT_EQ(ListeningPortParser::unescape("Google\\x20Chrome"), "Google Chrome");
    EXPECT_EQ(ListeningPortParser::unescape("a\\xzzb"), "a\\xzzb");
    EXPECT_EQ(ListeningPortParser::unescape("a\\x2"), "a\\x2");
    // The two characters after the x are "+5", which read as 5, and the b is left over. The
    // expected literal is split because C++ would otherwise take the b into the hex escape.
    EXPECT_EQ(ListeningPortParser::unescape("a\\x+5b"), "a\x05" "b");
    // The number is a code point and not a raw byte: e9 becomes the two UTF-8 bytes of U+00E9.
    EXPECT_EQ(ListeningPortParser::unescape("caf\\xe9"), "caf\xC3\xA9");
    EXPECT_EQ(ListeningPortParser::unescape("plain\\name"), "plain\\name");
}

} // namespace
} // namespace tocka
