#pragma once
// A web address: scheme, host, port and path. The parser is strict: it takes only absolute
// "scheme://host[:port][/path]" addresses with nothing but plain URL characters; user names,
// passwords, queries and fragments are refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tocka {

struct URL {
    std::string scheme;               // lower case, e.g. "https"
    std::string host;                 // lower case; IPv6 literals without brackets ("::1")
    std::optional<std::uint16_t> port; // none = the scheme's default
    std::string path;                 // empty or starting with "/"; percent-encoded as given

    bool operator==(const URL&) const = default;

    static std::optional<URL> parse(std::string_view text);
    std::string toString() const;

    // Appends the '/'-separated components of `components` to the path ("api/telemetry" adds
    // two); a trailing slash on the path does not double up. Each component is percent-encoded.
    URL appendingPathComponents(std::string_view components) const;
};

} // namespace tocka
