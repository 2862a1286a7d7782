/*
 * Reads a column listing of sockets into one entry per process and port. The text is cut into
 * lines and the lines into space-separated fields, as views into the caller's text; rows that
 * don't fit are skipped without an error. The endpoint is then split into host and port, and
 * repeated rows of the same process and port are merged into one address list. Entries own their
 * strings, so the text may go away once parse() returns. The classification methods work on a
 * finished entry, comparing the unescaped command and the bracketless hosts.
 */
#include "core/health/listening_ports.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace tocka {

namespace {

// A whole decimal number with an optional sign, within T's range.
template <typename T>
std::optional<T> portsDecimal(std::string_view text) {
    // std::from_chars takes a minus but no plus, so one leading plus is removed here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters such as "80x"; a number outside T's range sets the
    // error code.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Lines at LF, CR, CRLF, VT, FF, NEL (U+0085), LS (U+2028) and PS (U+2029); empty ones dropped.
std::vector<std::string_view> portsLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    // Stores the text from start to end unless it is empty, then moves both positions past the
    // separator, whose length the caller gives through next.
    auto cut = [&](std::size_t end, std::size_t next) {
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = next;
        i = next;
    };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f') cut(i, i + 1);
        else if (c == '\r') cut(i, i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1);
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) cut(i, i + 2);
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            cut(i, i + 3);
        else ++i;
    }
    if (text.size() > start) lines.push_back(text.substr(start));
    return lines;
}

// Only spaces separate fields, and runs of them count as one, so column padding yields no empty
// fields. A tab stays part of its field.
std::vector<std::string_view> portsFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

int portsHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Values from 0x80 to 0xFF need two UTF-8 bytes: 0xE9 becomes C3 A9.
void portsAppendLatin1(std::string& out, unsigned value) {
    if (value < 0x80) {
        out.push_back(char(value));
    } else {
        out.push_back(char(0xC0 | (value >> 6)));
        out.push_back(char(0x80 | (value & 0x3F)));
    }
}

} // namespace

std::string ListeningPort::id() const { return std::to_string(pid) + ":" + std::to_string(port); }

bool ListeningPort::isLocalOnly() const {
    // std::all_of is true for an empty range, so an entry without addresses has to be ruled out
    // first.
    if (addresses.empty()) return false;
    return std::all_of(addresses.begin(), addresses.end(),
                       [](const std::string& a) { return a == "127.0.0.1" || a == "::1" || a == "localhost"; });
}

const std::set<std::string, std::less<>>& ListeningPort::systemCommands() {
    static const std::set<std::string, std::less<>> names{
        "ControlCe", "ControlCenter", "rapportd", "ARDAgent", "sharingd", "launchd", "mDNSRespo", "netbiosd",
        "remoted", "screensha", "UserEvent", "identitys", "WiFiAgent", "AirPlayXP", "kdc", "cupsd",
        // Linux daemons, as lsof cuts their names
        "sshd", "systemd-r", "avahi-dae", "rpcbind", "dnsmasq"};
    return names;
}

bool ListeningPort::isSystemService() const {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return systemCommands().count(command) > 0 || command.rfind("com.apple", 0) == 0;
}

std::optional<std::pair<std::string, int>> ListeningPortParser::parseEndpoint(std::string_view name) {
    // The last colon separates the port, since IPv6 hosts contain colons themselves: "[::1]:3000"
    // gives "::1" and 3000.
    const std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto port = portsDecimal<int>(name.substr(colon + 1));
    // A port shown as "*" is not a number and ends here as well.
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    std::string_view host = name.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // An empty host, as in ":8080", is stored as "*" like a listed wildcard.
    return std::pair{host.empty() ? std::string("*") : std::string(host), *port};
}

std::string ListeningPortParser::unescape(std::string_view command) {
    if (command.find("\\x") == std::string_view::npos) return std::string(command);
    std::string out;
    out.reserve(command.size());
    std::size_t i = 0;
    while (i < command.size()) {
        // The length test guarantees that both characters after the "x" exist before they are
        // read.
        if (command[i] == '\\' && i + 3 < command.size() && command[i + 1] == 'x') {
            // Two hexadecimal digits; a sign and one digit also read, as a platform parse does.
            const char a = command[i + 2], b = command[i + 3];
            int value = -1;
            if (portsHexDigit(a) >= 0 && portsHexDigit(b) >= 0) value = portsHexDigit(a) * 16 + portsHexDigit(b);
            else if (a == '+' && portsHexDigit(b) >= 0) value = portsHexDigit(b);
            else if (a == '-' && b == '0') value = 0;
            // A decoded escape consumes four characters, so "\x20" becomes one space. When the two
            // characters don't read as a value, the backslash is copied as it stands and scanning
            // goes on with the next character.
            if (value >= 0) {
                portsAppendLatin1(out, unsigned(value));
                i += 4;
                continue;
            }
        }
        out.push_back(command[i]);
        ++i;
    }
    return out;
}

std::vector<ListeningPort> ListeningPortParser::parse(std::string_view text) {
    std::vector<ListeningPort> entries;
    std::map<std::string, std::size_t> byId;
    for (std::string_view line : portsLines(text)) {
        const std::vector<std::string_view> f = portsFields(line);
        // Skips the heading row and rows with too few columns to hold an endpoint.
        if (f.size() < 9 || f[0] == "COMMAND") continue;
        auto pid = portsDecimal<std::int32_t>(f[1]);
        if (!pid) continue;
        std::size_t tcp = f.size();
        // Searches from the right so that an earlier field that happens to read "TCP" isn't taken
        // for the node column.
        for (std::size_t k = f.size(); k-- > 0;)
            if (f[k] == "TCP") {
                tcp = k;
                break;
            }
        if (tcp == f.size() || tcp < 3 || tcp + 1 == f.size()) continue;
        auto endpoint = parseEndpoint(f[tcp + 1]);
        if (!endpoint) continue;
        const std::string key = std::to_string(*pid) + ":" + std::to_string(endpoint->second);
        auto found = byId.find(key);
        if (found != byId.end()) {
            // A process listening on one port over both IPv4 and IPv6 has several rows; their
            // addresses are collected in order of appearance, without repeats.
            auto& addresses = entries[found->second].addresses;
            if (std::find(addresses.begin(), addresses.end(), endpoint->first) == addresses.end())
                addresses.push_back(endpoint->first);
            continue;
        }
        // The map holds positions, not pointers, because growing the vector moves its entries. The
        // position is the size before the entry is added.
        byId.emplace(key, entries.size());
        entries.push_back({unescape(f[0]), *pid, std::string(f[2]), {endpoint->first}, endpoint->second});
    }
    // Sorting has to come last, as it invalidates the positions in the map. Port and pid together
    // are unique per entry, so the order doesn't depend on the input.
    std::sort(entries.begin(), entries.end(), [](const ListeningPort& a, const ListeningPort& b) {
        return a.port != b.port ? a.port < b.port : a.pid < b.pid;
    });
    return entries;
}

} // namespace tocka
