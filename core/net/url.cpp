#include "core/net/url.h"

#include <arpa/inet.h>
#include <cctype>

namespace tocka {
namespace {

// Plain ASCII ranges, so the result does not depend on the locale and bytes above 127 belong to no
// class.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast is needed because std::tolower is undefined for a negative char.
    for (char& c : out) c = char(std::tolower((unsigned char)c));
    return out;
}

// `label` counts the characters since the last dot, so "a..b" and ".a" are refused while a single
// dot at the end, as in "a.", passes. An IPv4 address passes too, being digits and dots.
bool validRegName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        char c = host[i];
        if (c == '.') {
            if (label == 0) return false; // empty label
            label = 0;
            continue;
        }
        if (!(isAlpha(c) || isDigit(c) || c == '-' || c == '_')) return false;
        if (++label > 63) return false;
    }
    return true;
}

bool validPath(std::string_view path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            // Both hex digits must lie inside the text: "/%41" passes, "/%4" does not.
            if (i + 2 >= path.size() || !isHex(path[i + 1]) || !isHex(path[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!(isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/')) return false;
    }
    return true;
}

// Works byte by byte, so a space becomes %20 and a two-byte UTF-8 letter becomes two escapes. The
// percent sign is encoded as well: give it raw text, since "a%20b" would turn into "a%2520b".
std::string percentEncodeComponent(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        if (isUnreserved(ch) || isSubDelim(ch) || ch == ':' || ch == '@') {
            out += ch;
        } else {
            unsigned char c = (unsigned char)ch;
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::optional<URL> URL::parse(std::string_view text) {
    // scheme
    std::size_t colon = text.find(':');
    // The first two tests also make sure that `text[0]` exists.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    }
    URL url;
    url.scheme = lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);

    std::size_t slash = rest.find('/');
    // Without a slash the whole rest is the authority and the path stays empty.
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (authority.find('@') != std::string_view::npos) return std::nullopt; // no credentials in URLs

    std::string_view hostPart = authority;
    std::string_view portPart;
    bool hasPort = false;
    // An IPv6 address has colons of its own, so its port is looked for only after the closing
    // bracket. The host is kept without brackets.
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string literal(authority.substr(1, close - 1));
        in6_addr addr{};
        if (inet_pton(AF_INET6, literal.c_str(), &addr) != 1) return std::nullopt;
        url.host = lower(literal);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            hasPort = true;
            portPart = after.substr(1);
        }
    } else {
        // Splitting at the last colon leaves any earlier one in the host, where `validRegName`
        // refuses it: an unbracketed "::1" fails this way.
        std::size_t c = authority.rfind(':');
        if (c != std::string_view::npos) {
            hasPort = true;
            portPart = authority.substr(c + 1);
            hostPart = authority.substr(0, c);
        }
        if (!validRegName(hostPart)) return std::nullopt;
        url.host = lower(hostPart);
    }
    if (hasPort) {
        // Five digits at most keep the value at 99999 or less, so the sum below cannot overflow
        // before the range check. Leading zeros count as digits: "00080" is port 80.
        if (portPart.empty() || portPart.size() > 5) return std::nullopt;
        unsigned value = 0;
        for (char d : portPart) {
            if (!isDigit(d)) return std::nullopt;
            value = value * 10 + unsigned(d - '0');
        }
        if (value == 0 || value > 65535) return std::nullopt;
        url.port = std::uint16_t(value);
    }
    if (!validPath(path)) return std::nullopt; // also refuses '?', '#', spaces and control bytes
    url.path = std::string(path);
    return url;
}

std::string URL::toString() const {
    std::string s = scheme + "://";
    // A host name from `parse` cannot contain a colon, so a colon means an IPv6 address, which
    // needs its brackets back to keep the port apart.
    if (host.find(':') != std::string::npos)
        s += "[" + host + "]";
    else
        s += host;
    if (port) s += ":" + std::to_string(*port);
    s += path;
    return s;
}

// Base path "/v1/" with "/api//clicks" gives "/v1/api/clicks": slashes at the end of the base are
// cut and empty parts skipped. With no parts to add, only the cut remains.
URL URL::appendingPathComponents(std::string_view components) const {
    URL out = *this;
    while (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
    std::size_t start = 0;
    // When no slash is left, `end` is the size and `start` moves one past it, which ends the loop.
    // A closing slash brings one more round with an empty part, which adds nothing.
    while (start <= components.size()) {
        std::size_t end = components.find('/', start);
        if (end == std::string_view::npos) end = components.size();
        std::string_view part = components.substr(start, end - start);
        if (!part.empty()) out.path += "/" + percentEncodeComponent(part);
        start = end + 1;
    }
    return out;
}

} // namespace tocka
