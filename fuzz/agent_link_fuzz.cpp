// Agent alert links. Any text is read without harm; an accepted link is printable URL text of
// at most maxLinkLength characters with the "tocka" scheme, and its title is clean: valid UTF-8,
// no control, format (bidirectional and zero-width marks), separator, private-use or unassigned
// scalar, single spaces only and none at either end, at most maxTitleLength characters, and
// cleaning it again changes nothing. A second link is built from the input as a percent-encoded
// title, so that every title text reaches the cleaner: it must be accepted exactly when the
// title is valid UTF-8 and the link is short enough, and then carry the cleaned title.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/agent/agent_alert.h"
#include "core/foundation/unicode_text.h"

using namespace tocka;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = int32_t(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Marks that reorder or hide text, named one by one (all of them are format characters too).
bool isBidiOrZeroWidth(UChar32 c) {
    return c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool isRefusedScalar(UChar32 c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isBidiOrZeroWidth(c)) return true;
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

void checkTitle(const std::string& title) {
    if (title.empty()) fail("an empty title is kept");
    if (!isValidUtf8(title)) fail("a title is not valid UTF-8");
    const auto* bytes = reinterpret_cast<const uint8_t*>(title.data());
    const auto length = int32_t(title.size());
    bool previousSpace = true; // a space at the start counts as a run
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (isRefusedScalar(c)) fail("a title holds a control, format, separator or unassigned scalar");
        if (u_isUWhiteSpace(c)) {
            if (c != ' ') fail("a title holds whitespace other than a space");
            if (previousSpace) fail("a title starts with a space or holds two in a row");
            previousSpace = true;
        } else {
            previousSpace = false;
        }
    }
    if (title.back() == ' ') fail("a title ends with a space");
    if (UnicodeText::graphemeCount(title) > AgentAlert::maxTitleLength) fail("a title is too long");
    if (AgentAlert::cleanTitle(title) != title) fail("cleaning a clean title changes it");
}

void checkAccepted(std::string_view link, const AgentAlert& alert) {
    if (UnicodeText::graphemeCount(link) > AgentAlert::maxLinkLength) fail("an accepted link is too long");
    for (const char c : link)
        if (c <= ' ' || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos)
            fail("an accepted link holds a character URLs never carry");
    if (link.size() < 6) fail("an accepted link is too short for its scheme");
    std::string scheme(link.substr(0, 6));
    for (char& c : scheme) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "tocka:") fail("an accepted link has another scheme");
    if (alert.title) checkTitle(*alert.title);
}

std::string percentEncoded(std::string_view text, bool lowerCase) {
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto alert = AgentAlert::parse(input)) checkAccepted(input, *alert);

    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const AgentKind agent = kAllAgentKinds[mode & 1];
    const AgentEvent event = kAllAgentEvents[(mode >> 1) % 3];
    const std::string_view title = input.substr(1);
    const std::string plain = AgentAlert::link(agent, event);
    if (AgentAlert::parse(plain) != AgentAlert{agent, event, std::nullopt}) fail("a built link does not read back");

    const std::string link = plain + "&title=" + percentEncoded(title, mode & 8);
    const auto alert = AgentAlert::parse(link);
    const bool shouldPass = isValidUtf8(title) && UnicodeText::graphemeCount(link) <= AgentAlert::maxLinkLength;
    if (alert.has_value() != shouldPass) fail("a link with an encoded title is wrongly accepted or refused");
    if (!alert) return 0;
    checkAccepted(link, *alert);
    if (alert->agent != agent || alert->event != event) fail("the agent or event changed");
    if (alert->title != AgentAlert::cleanTitle(title)) fail("the title is not the cleaned text");
    return 0;
}
