#pragma once
// The TCP ports processes listen on, from lsof's column listing ("lsof -nP -iTCP -sTCP:LISTEN"):
// one ListeningPort per process and port, with whether it is reachable from this computer only
// and whether it belongs to a system service. Only the first three columns, the node column's
// word "TCP" and the name column after it are read.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tocka {

struct ListeningPort {
    std::string command;                // after ListeningPortParser::unescape
    std::int32_t pid = 0;
    std::string user;
    std::vector<std::string> addresses; // "*" for all interfaces; hosts without brackets
    int port = 0;                       // 1...65535

    bool operator==(const ListeningPort&) const = default;

    // "4242:3000".
    std::string id() const;
    // Every address is 127.0.0.1, ::1 or localhost (and there is one).
    bool isLocalOnly() const;
    // The command is one of systemCommands(), or begins with "com.apple".
    bool isSystemService() const;
    // Commands as lsof cuts them (nine characters), of services the system runs.
    static const std::set<std::string, std::less<>>& systemCommands();
};

namespace ListeningPortParser {
std::vector<ListeningPort> parse(std::string_view text);
std::optional<std::pair<std::string, int>> parseEndpoint(std::string_view name);
// lsof's "\xNN" escapes decoded (NN hexadecimal; the byte becomes the character U+00NN, written
// as UTF-8).
std::string unescape(std::string_view command);
} // namespace ListeningPortParser

} // namespace tocka
