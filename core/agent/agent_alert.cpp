/*
 * Turns the text of an opened alert link into an AgentAlert and builds such links. parse cuts the
 * text into views in a fixed order, queryItems decodes the query, queryValue and requiredValue
 * look items up by name, and cleanTitle makes the title fit to show. The URL syntax is checked
 * once, over the whole link, and the later decoding relies on that check. No state is shared
 * between calls, and a refusal at any step comes back as nullopt.
 */
#include "core/agent/agent_alert.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/foundation/unicode_text.h"
#include "core/sound/sound_import_checks.h"

namespace tocka {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

// Bytes outside A-Z pass through unchanged, so multi-byte UTF-8 stays intact and the locale plays
// no part.
std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return result;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The argument must be a hex digit: whatever is not 0-9 or a-f is computed as if it were A-F. 'B'
// gives 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Characters a URL may carry as they are (RFC 3986: unreserved, reserved and "%").
bool isURLCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// Only URL characters, and every "%" starts a two-digit escape.
bool hasURLSyntax(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isURLCharacter(text[i])) return false;
        // The length test comes first so that both lookaheads stay inside the text: "%4" has size
        // 2, and 0 + 2 >= 2 refuses it.
        if (text[i] == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return false;
    }
    return true;
}

bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z')))
        return false;
    for (char c : scheme)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

// Percent-decoded text; none when the result is not valid UTF-8. Syntax was checked before.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string result;
    // Decoding never lengthens the text, since three characters become one byte.
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // "%C3" gives 12 * 16 + 3 = 195, which is only part of a UTF-8 sequence. Validity can
            // therefore be judged only after the whole text is decoded.
            result.push_back(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            // Moves to the second digit; the loop's own step then leaves the escape.
            i += 2;
        } else {
            result.push_back(text[i]);
        }
    }
    if (!SoundImportChecks::isValidUtf8(result)) return std::nullopt;
    return result;
}

// Tabs and newlines count as control characters. The zero-width joiner is a format character, so a
// joined emoji falls apart into its single emoji with spaces between. The plain space is not
// listed because cleanTitle handles it as white space.
bool isReplacedCategory(UChar32 c) {
    switch (u_charType(c)) {
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED: return true;
    default: return false;
    }
}

// The value of a required item lowered, when it is a single item with a value.
std::optional<std::string> requiredValue(const std::vector<AgentAlert::QueryItem>& items, std::string_view name) {
    const AgentAlert::QueryValue value = AgentAlert::queryValue(items, name);
    // Absent and ambiguous are refused alike. An empty value ("agent=") passes here and is refused
    // by fromRaw in parse, as no raw value is empty.
    if (value.kind != AgentAlert::QueryValue::Kind::value) return std::nullopt;
    return asciiLowercased(value.text);
}

} // namespace

std::string_view displayName(AgentKind agent) {
    switch (agent) {
    case AgentKind::claude: return "Claude Code";
    case AgentKind::codex: return "Codex";
    }
    return {};
}

std::string_view displayName(AgentEvent event) {
    switch (event) {
    case AgentEvent::stop: return "Finished";
    case AgentEvent::needsInput: return "Needs input";
    case AgentEvent::notification: return "Notification";
    }
    return {};
}

std::optional<AgentAlert> AgentAlert::parse(std::string_view link) {
    // 1. Length in characters; the prefix stops counting early on a huge text.
    if (UnicodeText::graphemePrefix(link, maxLinkLength).size() != link.size()) return std::nullopt;
    if (!hasURLSyntax(link)) return std::nullopt;

    // Split into scheme, authority, path, query and fragment without resolving anything.
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = link.substr(0, colon);
    if (!isValidScheme(scheme) || asciiLowercased(scheme) != "tocka") return std::nullopt;
    std::string_view rest = link.substr(colon + 1);
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view query;
    bool hasQuery = false;
    // The query is taken off before the search for "/", so a slash in a value, as in "title=a/b",
    // does not start a path.
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        hasQuery = true;
        rest = rest.substr(0, question);
    }
    if (!rest.starts_with("//")) return std::nullopt; // no host at all
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // A user name or password, a port (also an empty one) or a bracketed literal never names "agent".
    if (authority.find_first_of("@:[]") != std::string_view::npos) return std::nullopt;
    // The host is compared without percent-decoding, so "%61gent" is refused.
    if (asciiLowercased(authority) != "agent") return std::nullopt;
    if (!path.empty() && path != "/") return std::nullopt;

    // A link without "?" gets an empty list and is then refused for its missing agent.
    const auto items = hasQuery ? queryItems(query) : std::optional<std::vector<QueryItem>>(std::vector<QueryItem>{});
    if (!items) return std::nullopt;

    const auto agentText = requiredValue(*items, "agent");
    if (!agentText) return std::nullopt;
    const auto agent = fromRaw<AgentKind>(*agentText);
    if (!agent) return std::nullopt;

    const auto eventText = requiredValue(*items, "event");
    if (!eventText) return std::nullopt;
    const auto event = fromRaw<AgentEvent>(*eventText);
    if (!event) return std::nullopt;

    AgentAlert alert{*agent, *event, std::nullopt};
    const QueryValue title = queryValue(*items, "title");
    if (title.kind == QueryValue::Kind::ambiguous) return std::nullopt;
    // A title that cleans to nothing does not refuse the link; the alert just has none.
    if (title.kind == QueryValue::Kind::value) alert.title = cleanTitle(title.text);
    return alert;
}

// The raw values hold only lower-case letters and "-", so they need no percent-encoding.
std::string AgentAlert::link(AgentKind agent, AgentEvent event) {
    std::string text = "tocka://agent?agent=";
    text += toRaw(agent);
    text += "&event=";
    text += toRaw(event);
    return text;
}

std::string AgentAlert::scalarText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = int32_t(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // Moves i past at least one byte even on malformed input, so the loop always ends; c is
        // negative for a malformed sequence.
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || isReplacedCategory(c))
            result.push_back(' ');
        else
            result.append(text.substr(std::size_t(start), std::size_t(i - start)));
    }
    return result;
}

std::optional<std::string> AgentAlert::cleanTitle(std::string_view text) {
    // Replacement must come before collapsing, so that the spaces it creates merge with their
    // neighbours: "a", zero-width space, space, "b" ends as "a b".
    const std::string scalars = scalarText(text);
    // Collapse every run of White_Space to one space and drop it at both ends.
    std::string collapsed;
    collapsed.reserve(scalars.size());
    bool pendingSpace = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(scalars.data());
    const auto length = int32_t(scalars.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c); // always valid: scalarText turned bad bytes into spaces
        if (UnicodeText::isWhitespaceOrNewline(char32_t(c))) {
            // A space is only noted here and written when more text follows. "  a  b " gives "a
            // b": the leading run finds collapsed empty, and the trailing run is never written.
            pendingSpace = !collapsed.empty();
            continue;
        }
        if (pendingSpace) collapsed.push_back(' ');
        pendingSpace = false;
        collapsed.append(scalars, std::size_t(start), std::size_t(i - start));
    }
    if (collapsed.empty()) return std::nullopt;
    if (UnicodeText::graphemePrefix(collapsed, maxTitleLength).size() == collapsed.size()) return collapsed;
    // One character is left for the ellipsis: 130 characters become 119 plus "…", while exactly
    // 120 are kept whole. The cut falls between user-perceived characters, so none is split.
    std::string shortened(UnicodeText::graphemePrefix(collapsed, maxTitleLength - 1));
    shortened += kEllipsis;
    return shortened;
}

// The query must already have passed hasURLSyntax, because percentDecoded reads two characters
// after each "%" unchecked. Splitting cannot break an escape, as neither "&" nor "=" is a hex
// digit.
std::optional<std::vector<AgentAlert::QueryItem>> AgentAlert::queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    // Without this the loop would add one item with an empty name, as it does for the gap in
    // "a&&b".
    if (query.empty()) return items;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = query.find('&', start);
        const std::string_view item = query.substr(start, end == std::string_view::npos ? query.npos : end - start);
        QueryItem decoded;
        const std::size_t equals = item.find('=');
        // Decoding follows the splitting, so an escaped separator stays data: "title=a%26b" is one
        // item with the value "a&b". Without "=", equals is npos and the whole item is the name.
        const auto name = percentDecoded(item.substr(0, equals));
        if (!name) return std::nullopt;
        decoded.name = *name;
        if (equals != std::string_view::npos) {
            decoded.value = percentDecoded(item.substr(equals + 1));
            if (!decoded.value) return std::nullopt;
        }
        items.push_back(std::move(decoded));
        if (end == std::string_view::npos) break;
        // After a final "&" this equals the query's size, which find and substr accept; the last
        // item is then empty.
        start = end + 1;
    }
    return items;
}

AgentAlert::QueryValue AgentAlert::queryValue(const std::vector<QueryItem>& items, std::string_view name) {
    const QueryItem* found = nullptr;
    for (const QueryItem& item : items) {
        if (item.name != name) continue;
        // A second match settles it, whatever the two values are.
        if (found) return {QueryValue::Kind::ambiguous, {}};
        found = &item;
    }
    if (!found) return {QueryValue::Kind::absent, {}};
    // A bare "title" ends here, while "title=" counts as a value with empty text.
    if (!found->value) return {QueryValue::Kind::ambiguous, {}};
    return {QueryValue::Kind::value, *found->value};
}

} // namespace tocka
