#pragma once
// The agent alert link: Claude Code and Codex tell tocka that a turn finished or that they need
// the user by opening "tocka://agent?agent=claude&event=stop" (an optional `title` item carries
// a short text). The link is data only: nothing in it is run or opened, and only the agent, the
// event and the cleaned title are kept.
//
// The parser is strict and refuses (gives none) rather than guesses:
//   - more than maxLinkLength characters (user-perceived characters of the text as received,
//     percent-encoded form);
//   - anything outside URL syntax: bytes that are not printable ASCII (spaces, controls, raw
//     UTF-8), characters that URLs never carry ('"', '<', '>', '\', '^', '`', '{', '|', '}'),
//     a "%" not followed by two hexadecimal digits, or a percent-decoded name or value that is
//     not valid UTF-8 ("%FF");
//   - a scheme other than "tocka" or a host other than "agent" (both in any letter case, so
//     "TOCKA://Agent/?..." is fine), no "//" authority, a user name or password, any port (an
//     empty one after ":" too), a path other than "" or "/";
//   - `agent` or `event` missing, repeated (even with equal values), without "=", or with a value
//     that is not one of the raw values below after lower-casing;
//   - `title` repeated or without "=".
// Item names are compared exactly ("Agent" is not `agent`); "+" stays a plus sign; other items
// and a fragment are ignored. Values are lower-cased ASCII-wise: no non-ASCII text lower-cases
// to one of the raw values.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/enum_strings.h"

namespace tocka {

// The coding agents that send alerts, in this order.
enum class AgentKind { claude, codex };

template <>
inline constexpr EnumStrings<AgentKind, 2> kEnumStrings<AgentKind>{{{
    {AgentKind::claude, "claude"},
    {AgentKind::codex, "codex"},
}}};
TOCKA_JSON_ENUM(AgentKind)

inline constexpr std::array<AgentKind, 2> kAllAgentKinds{AgentKind::claude, AgentKind::codex};

// "Claude Code", "Codex".
std::string_view displayName(AgentKind agent);

// What an agent reports, in this order. Raw values "stop", "needs-input", "notification".
enum class AgentEvent { stop, needsInput, notification };

template <>
inline constexpr EnumStrings<AgentEvent, 3> kEnumStrings<AgentEvent>{{{
    {AgentEvent::stop, "stop"},
    {AgentEvent::needsInput, "needs-input"},
    {AgentEvent::notification, "notification"},
}}};
TOCKA_JSON_ENUM(AgentEvent)

inline constexpr std::array<AgentEvent, 3> kAllAgentEvents{AgentEvent::stop, AgentEvent::needsInput,
                                                           AgentEvent::notification};

// "Finished", "Needs input", "Notification".
std::string_view displayName(AgentEvent event);

// One accepted alert.
struct AgentAlert {
    AgentKind agent = AgentKind::claude;
    AgentEvent event = AgentEvent::stop;
    // Already cleaned (cleanTitle); none when the link had no title or it cleaned to nothing.
    std::optional<std::string> title;

    bool operator==(const AgentAlert&) const = default;

    // Longest accepted link, in characters of the text as received.
    static constexpr std::size_t maxLinkLength = 2048;
    // Longest kept title, in characters; longer ones end in "…" at this length.
    static constexpr std::size_t maxTitleLength = 120;

    // The alert of an opened link, or none when the link is refused (see the top of this file).
    // `link` is the link's full text as it was received.
    static std::optional<AgentAlert> parse(std::string_view link);

    // "tocka://agent?agent=<agent>&event=<event>", no title. Parses back to the same alert.
    static std::string link(AgentKind agent, AgentEvent event);

    // The title as it is kept: every line or paragraph separator, control, format (zero-width and
    // bidirectional marks included), surrogate, private-use or unassigned scalar becomes a space
    // (scalarText), runs of White_Space collapse to one space and both ends are trimmed; none when
    // nothing is left; past maxTitleLength characters the first 119 and "…". Bytes that are not
    // valid UTF-8 count as spaces.
    static std::optional<std::string> cleanTitle(std::string_view text);
    // Step one of cleanTitle alone: the replacement of the unwanted scalars by spaces.
    static std::string scalarText(std::string_view text);

    // One query item, percent-decoded; an item without "=" has no value.
    struct QueryItem {
        std::string name;
        std::optional<std::string> value;
        bool operator==(const QueryItem&) const = default;
    };
    // What a query says about one name.
    struct QueryValue {
        enum class Kind { absent, ambiguous, value };
        Kind kind = Kind::absent;
        std::string text; // for `value`, possibly empty
        bool operator==(const QueryValue&) const = default;
    };
    // The items of a raw query (the text between "?" and "#"): split at "&", each at its first
    // "="; none when a name or value does not percent-decode to valid UTF-8. The empty query has
    // no items.
    static std::optional<std::vector<QueryItem>> queryItems(std::string_view query);
    // Items named exactly `name`: none gives absent; two or more, or one without "=", give
    // ambiguous; otherwise the single item's value.
    static QueryValue queryValue(const std::vector<QueryItem>& items, std::string_view name);
};

} // namespace tocka

template <>
struct std::hash<tocka::AgentKind> {
    std::size_t operator()(tocka::AgentKind agent) const noexcept {
        return std::hash<std::string_view>{}(tocka::toRaw(agent));
    }
};

template <>
struct std::hash<tocka::AgentEvent> {
    std::size_t operator()(tocka::AgentEvent event) const noexcept {
        return std::hash<std::string_view>{}(tocka::toRaw(event));
    }
};
