/*
 * Edits the text of a TOML configuration line by line and lets the TOML parser judge the result.
 * Both install and remove first refuse text that is not UTF-8 or does not parse, then find their
 * place with the line scan, build the new text, parse it again and compare the two value trees. A
 * text is returned as changed only when nothing but the notify key differs. The second parse is
 * needed because the scan sees single lines and cannot tell a real key from the inside of a
 * multi-line value.
 */
#include "core/agent/codex_config_file.h"

#include <cmath>
#include <cstdio>

#include <toml++/toml.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/foundation/unicode_text.h"
#include "core/sound/sound_import_checks.h"

namespace tocka {
namespace {

constexpr std::string_view kNotify = "notify";

// The tab is named separately because Unicode classes it as a control character, not a space
// separator. The test for c >= 0 keeps ill-formed bytes, which ICU reports as negative, from
// counting as blank. A carriage return is not blank either.
bool isBlank(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

// The line without tabs and space separators at either end; bytes that are not UTF-8 are kept.
std::string_view trimmedLine(std::string_view line) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
    const auto length = int32_t(line.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        // U8_NEXT moves `next` past one whole scalar; `begin` follows only when that scalar was
        // blank, so a cut never falls inside a multi-byte sequence.
        U8_NEXT(bytes, next, length, c);
        if (!isBlank(c)) break;
        begin = next;
    }
    int32_t end = length;
    // Stops at `begin`, so a line of blanks only, where `begin` has already reached the end, gives
    // an empty view.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (!isBlank(c)) break;
        end = previous;
    }
    return line.substr(std::size_t(begin), std::size_t(end - begin));
}

bool isNotifyAssignment(std::string_view line) {
    const std::string_view trimmed = trimmedLine(line);
    if (!trimmed.starts_with(kNotify)) return false;
    // What follows the word decides: "notify_hook = 1" leaves "_hook = 1" and fails, while "notify
    // = 1" leaves "= 1" after trimming and passes.
    return trimmedLine(trimmed.substr(kNotify.size())).starts_with('=');
}

// Judges the line's text alone, so "[[x]]" matches, and so does a line "  [1, 2]," inside a
// multi-line array. The second parse in install and remove settles such cases.
bool isTableHeader(std::string_view line) { return trimmedLine(line).starts_with('['); }

bool hasLink(std::string_view line) { return line.find(AgentHooks::linkPrefix) != std::string_view::npos; }

// A text split at every line feed; the empty text is one empty line.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // The rest after the last line feed is a line too, even when empty: "a\n" gives "a"
            // and "", and that empty entry is what lets joinLines restore the final line feed.
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The inverse of splitLines: n lines get n - 1 line feeds, so a text ends in one only when the
// last entry is empty. No lines at all give the empty text.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text.push_back('\n');
        text += lines[i];
    }
    return text;
}

// The text as its lines see it: a leading byte order mark is set aside and put back in front.
struct Body {
    // Both views point into the caller's text, which must outlive the Body.
    std::string_view mark;
    std::string_view text;
};

Body bodyOf(std::string_view text) {
    if (text.starts_with(UnicodeText::kByteOrderMark))
        return {text.substr(0, UnicodeText::kByteOrderMark.size()), text.substr(UnicodeText::kByteOrderMark.size())};
    return {{}, text};
}

// What the parser says, on one line of plain text.
std::string parseFailure(const toml::parse_error& error) {
    std::string description(error.description());
    for (char& c : description)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return "line " + std::to_string(error.source().begin.line) + ", column " +
           std::to_string(error.source().begin.column) + ": " + description;
}

// Turns the parser's exception into an empty result, so callers can treat failure as a value.
// `failure` may be null and is written only when parsing fails.
std::optional<toml::table> parsed(std::string_view text, std::string* failure = nullptr) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        if (failure) *failure = parseFailure(error);
        return std::nullopt;
    }
}

// Every value equal, floats by value (NaN equals NaN) and with their sign.
bool sameNode(const toml::node& a, const toml::node& b) {
    // Different types never match, so integer 1 and float 1.0 differ. Past this check the as_...()
    // calls on b are known to return non-null. Only values are compared, not source positions, so
    // lines that merely moved do not count as a change.
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case toml::node_type::table: {
        const toml::table& ta = *a.as_table();
        const toml::table& tb = *b.as_table();
        // With equal sizes, finding each key of `ta` in `tb` proves that the key sets are the
        // same; no pass in the other direction is needed.
        if (ta.size() != tb.size()) return false;
        for (auto&& [key, value] : ta) {
            const toml::node* other = tb.get(key.str());
            if (!other || !sameNode(value, *other)) return false;
        }
        return true;
    }
    case toml::node_type::array: {
        const toml::array& aa = *a.as_array();
        const toml::array& ab = *b.as_array();
        if (aa.size() != ab.size()) return false;
        for (std::size_t i = 0; i < aa.size(); ++i)
            if (!sameNode(aa[i], ab[i])) return false;
        return true;
    }
    case toml::node_type::floating_point: {
        const double x = a.as_floating_point()->get();
        const double y = b.as_floating_point()->get();
        // NaN is unequal to itself, so without this line an unrelated nan in the file would make
        // each edit look like damage.
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        // The sign is tested separately because 0.0 == -0.0 is true.
        return x == y && std::signbit(x) == std::signbit(y);
    }
    case toml::node_type::string: return a.as_string()->get() == b.as_string()->get();
    case toml::node_type::integer: return a.as_integer()->get() == b.as_integer()->get();
    case toml::node_type::boolean: return a.as_boolean()->get() == b.as_boolean()->get();
    case toml::node_type::date: return a.as_date()->get() == b.as_date()->get();
    case toml::node_type::time: return a.as_time()->get() == b.as_time()->get();
    case toml::node_type::date_time: return a.as_date_time()->get() == b.as_date_time()->get();
    case toml::node_type::none: return true;
    }
    return false;
}

// Works on copies because erase changes the table. Erasing an absent key does nothing, so the key
// may be on one side only: {a = 1} and {a = 1, notify = [...]} are the same except for notify.
bool sameExcept(const toml::table& a, const toml::table& b, std::string_view key) {
    toml::table left = a;
    toml::table right = b;
    left.erase(key);
    right.erase(key);
    return sameNode(left, right);
}

// Whether some string inside the node holds a tocka link.
bool holdsLink(const toml::node& node) {
    // Searches arrays and tables to any depth but looks only at values; a link in a table's key is
    // not found.
    if (const auto* text = node.as_string()) return hasLink(text->get());
    if (const auto* array = node.as_array()) {
        for (const toml::node& element : *array)
            if (holdsLink(element)) return true;
        return false;
    }
    if (const auto* table = node.as_table()) {
        for (auto&& [key, value] : *table)
            if (holdsLink(value)) return true;
    }
    return false;
}

// Stricter than holdsLink: the same number of elements, all strings, in the same order. install
// uses it to confirm that the line it wrote reads back exactly as intended.
bool isOurNotify(const toml::node& node) {
    const toml::array* array = node.as_array();
    const std::vector<std::string> expected = AgentHooks::codexNotifyArguments();
    if (!array || array->size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const toml::value<std::string>* text = (*array)[i].as_string();
        if (!text || text->get() != expected[i]) return false;
    }
    return true;
}

// The checks every edit starts with; none when the text may be edited.
std::optional<CodexEdit> refusalOf(std::string_view text, std::optional<toml::table>& table) {
    if (!SoundImportChecks::isValidUtf8(text)) return CodexEdit{CodexEdit::Kind::notUTF8, {}};
    std::string failure;
    // The parsed table is handed out as a by-product: when this function returns none, `table` is
    // filled and the caller may dereference it.
    table = parsed(text, &failure);
    if (!table) return CodexEdit{CodexEdit::Kind::notTOML, failure};
    return std::nullopt;
}

CodexEdit notEditable(std::string reason) { return {CodexEdit::Kind::notEditable, std::move(reason)}; }

} // namespace

std::string CodexEdit::description() const {
    switch (kind) {
    case Kind::notUTF8: return "not valid UTF-8";
    case Kind::notTOML: return "not valid TOML (" + text + ")";
    case Kind::notEditable: return text;
    // For these kinds `text` holds file content or nothing, not a message, so it is not shown as
    // one.
    case Kind::changed:
    case Kind::conflict:
    case Kind::unchanged: return {};
    }
    return {};
}

namespace TOML {

std::string string(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        // As unsigned, a byte of a non-ASCII scalar is 0x80 or more and reaches the branch that
        // copies it unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(c));
                out += escaped;
            } else {
                out.push_back(ch); // other ASCII and every byte of a non-ASCII scalar as it is
            }
        }
    }
    out += "\"";
    return out;
}

std::string array(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        out += string(texts[i]);
    }
    out += "]";
    return out;
}

} // namespace TOML

namespace AgentHooks {

// Has no line feed of its own; install uses it as one entry of the line list, and joinLines adds
// the separators.
std::string codexNotifyLine() { return "notify = " + TOML::array(codexNotifyArguments()); }

} // namespace AgentHooks

namespace CodexConfigFile {

std::optional<std::string> topLevelNotifyLine(std::string_view text) {
    for (const std::string& line : splitLines(bodyOf(text).text)) {
        // A key below a table header belongs to that table, so the search for a top-level key ends
        // here. The line is returned as a copy because the split lines do not outlive the call.
        if (isTableHeader(line)) return std::nullopt;
        if (isNotifyAssignment(line)) return line;
    }
    return std::nullopt;
}

// Relies on the line scan alone and does not parse, so it also answers for text that install would
// refuse. Only the first top-level notify line is looked at.
bool isInstalled(const std::optional<std::string_view>& bytes) {
    const auto line = topLevelNotifyLine(bytes.value_or(std::string_view()));
    return line && hasLink(*line);
}

CodexEdit install(const std::optional<std::string_view>& bytes) {
    const std::string_view text = bytes.value_or(std::string_view());
    std::optional<toml::table> before;
    if (auto refusal = refusalOf(text, before)) return *refusal;
    const Body body = bodyOf(text);
    // Points into `before`, which therefore has to stay alive and unchanged while the pointer is
    // in use.
    const toml::node* notify = before->get(kNotify);

    if (const auto line = topLevelNotifyLine(text)) {
        // A notify line the TOML reader does not see as the key sits inside a multi-line value.
        if (!notify) return notEditable("a line starting with notify is part of a multi-line string or array");
        // The link alone decides: a line that holds it is left as it is, even when its other
        // arguments differ from the present ones.
        if (hasLink(*line)) return CodexEdit::unchanged();
        return CodexEdit::conflict(std::string(trimmedLine(*line)));
    }
    if (notify) {
        // Written in a form the line scan does not see: a quoted or dotted key, a [notify] table.
        if (holdsLink(*notify)) return CodexEdit::unchanged();
        const std::vector<std::string> lines = splitLines(body.text);
        const std::size_t at = std::size_t(notify->source().begin.line);
        // The parser counts lines from 1, so position 3 is lines[2]. A position outside the text
        // falls back to the bare key name.
        if (at >= 1 && at <= lines.size()) return CodexEdit::conflict(std::string(trimmedLine(lines[at - 1])));
        return CodexEdit::conflict(std::string(kNotify));
    }

    std::vector<std::string> lines;
    if (!body.text.empty()) lines = splitLines(body.text);
    const std::vector<std::string> block{std::string(marker), AgentHooks::codexNotifyLine()};
    std::size_t header = 0;
    while (header < lines.size() && !isTableHeader(lines[header])) ++header;
    // The block has to stand above the first header, or notify would become a member of that
    // table. "a = 1", "[t]" becomes "a = 1", marker, notify line, "", "[t]".
    if (header < lines.size()) {
        std::vector<std::string> inserted = block;
        inserted.emplace_back();
        lines.insert(lines.begin() + std::ptrdiff_t(header), inserted.begin(), inserted.end());
    } else {
        // "a = 1\n" is split into "a = 1" and "". The empty entry is dropped, a separator is added
        // because "a = 1" is not blank, and after the block a new empty entry supplies the final
        // line feed. "a = 1\n\n" already has its separator and gets no second one.
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        if (!lines.empty() && !trimmedLine(lines.back()).empty()) lines.emplace_back();
        lines.insert(lines.end(), block.begin(), block.end());
        lines.emplace_back();
    }
    std::string result(body.mark);
    result += joinLines(lines);

    const auto after = parsed(result);
    const toml::node* added = after ? after->get(kNotify) : nullptr;
    // A line starting with "[" inside a multi-line string can draw the block into that string;
    // notify is then absent from the new tree and the edit is dropped. A non-null `added` implies
    // that `after` is filled, so the order of these tests protects the dereference.
    if (!added || !isOurNotify(*added) || !sameExcept(*before, *after, kNotify))
        return notEditable("tocka's lines would land inside a multi-line string or array");
    return CodexEdit::changed(std::move(result));
}

CodexEdit remove(const std::optional<std::string_view>& bytes) {
    if (!bytes) return CodexEdit::unchanged();
    std::optional<toml::table> before;
    if (auto refusal = refusalOf(*bytes, before)) return *refusal;
    const Body body = bodyOf(*bytes);
    const toml::node* notify = before->get(kNotify);
    // The parser's view of the key, kept apart from the line scan below; the two must agree before
    // anything is removed.
    const bool oursInFile = notify && holdsLink(*notify);

    std::vector<std::string> lines = splitLines(body.text);
    std::optional<std::size_t> found;
    bool topLevel = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isNotifyAssignment(lines[i]) && hasLink(lines[i])) {
            found = i;
            break;
        }
        if (isTableHeader(lines[i])) topLevel = false;
    }
    if (!found || !topLevel) {
        // The parser sees the link under notify but the scan found no single line for it, as with
        // an array spread over several lines or a [notify] table.
        if (oursInFile) return notEditable("tocka's notify setting is not written as one top-level line");
        return CodexEdit::unchanged();
    }

    const std::size_t i = *found;
    lines.erase(lines.begin() + std::ptrdiff_t(i));
    std::size_t p = i;
    // The notify line was erased first, so index i - 1 still names the line above it. Afterwards
    // `p` is the index of the line that followed the removed ones.
    if (i > 0 && lines[i - 1] == marker) {
        lines.erase(lines.begin() + std::ptrdiff_t(i - 1));
        p = i - 1;
    }
    // Undoes the spacing install added at the end: "a = 1", "", marker, notify, "" leaves "a = 1",
    // "", "" with p = 2, and dropping lines[2] gives "a = 1\n" again. A single blank line between
    // two other lines stays.
    if (p < lines.size() && lines[p].empty() && (p == 0 || lines[p - 1].empty()))
        lines.erase(lines.begin() + std::ptrdiff_t(p));
    std::string result(body.mark);
    result += joinLines(lines);

    const auto after = parsed(result);
    // When the parser never saw a link under notify, the matched line is only text inside another
    // value. Otherwise the key must be gone and the remaining values unchanged.
    if (!oursInFile || !after || after->get(kNotify) || !sameExcept(*before, *after, kNotify))
        return notEditable("the notify line tocka would remove is part of a multi-line string or array");
    return CodexEdit::changed(std::move(result));
}

} // namespace CodexConfigFile

} // namespace tocka
