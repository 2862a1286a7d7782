#pragma once
// Pure edits of the Codex configuration ("~/.codex/config.toml"): add one top-level `notify` line
// that makes Codex open a tocka link, preceded by a marker comment; test for it; remove only
// tocka's lines; and the small TOML writer that builds the line. Codex runs one notify command,
// so a foreign one is a conflict and is never replaced. Reading, writing, backups and undo belong
// to the caller.
//
// The edits work on lines (the text split at every "\n"; a "\r" stays part of its
// line) and keep every other byte as it was. A leading byte order mark is kept in front and not
// counted as part of the first line. Terms used below:
//   - trimming removes tabs and Unicode space separators (Zs) from both ends of a line;
//   - a notify assignment line, trimmed, begins with "notify" followed, after trimming again, by
//     "=" ("notify = [...]", "  notify=[...]"; not "notify_hook", "notifyx" or "# notify");
//   - a table header line, trimmed, begins with "["; lines before the first one are top-level.
//
// Line edits alone could land inside a multi-line string or array, or give the file a second
// `notify` (one written as a quoted or dotted key, a [notify] table). So install and remove also
// read the file as TOML: the text must be valid UTF-8 (notUTF8, never decoded with replacement)
// and valid TOML (notTOML) before anything is decided, and the edited text must read back with
// `notify` equal to tocka's four strings (install) or gone (remove) and every other value equal
// (otherwise notEditable, with the reason). A `notify` key that the line scan does not see is a
// conflict when it is foreign and already installed when it holds a tocka link.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/agent_hooks.h"

namespace tocka {

// The outcome of a Codex edit.
struct CodexEdit {
    enum class Kind {
        changed,    // text: the complete new file
        conflict,   // text: the foreign notify line, trimmed
        unchanged,  // nothing to write
        notUTF8,    // the file is not valid UTF-8; left alone
        notTOML,    // text: where and why the file is not valid TOML; left alone
        notEditable // text: why the line edit would change more than tocka's line; nothing to write
    };
    Kind kind = Kind::unchanged;
    std::string text;

    static CodexEdit changed(std::string text) { return {Kind::changed, std::move(text)}; }
    static CodexEdit conflict(std::string line) { return {Kind::conflict, std::move(line)}; }
    static CodexEdit unchanged() { return {}; }
    bool operator==(const CodexEdit&) const = default;

    // For the refusals: one line for the user, e.g. "not valid UTF-8" or "not valid TOML (line 3,
    // column 9: ...)". Empty for the other kinds.
    std::string description() const;
};

namespace TOML {

// A TOML basic string: tab, line feed and carriage return as \t \n \r, quote and backslash
// escaped, other scalars below U+0020 and U+007F as \u%04X, everything else as it is.
std::string string(std::string_view text);
// "[" + the strings joined by ", " + "]"; "[]" when empty.
std::string array(const std::vector<std::string>& texts);

} // namespace TOML

namespace AgentHooks {

// "notify = " + TOML::array(codexNotifyArguments()), for a set-up by hand and for install.
std::string codexNotifyLine();

} // namespace AgentHooks

namespace CodexConfigFile {

// The comment line written directly above tocka's notify line.
inline constexpr std::string_view marker = "# tocka agent alerts (added by tocka)";

// The first top-level notify assignment line as it stands (untrimmed); none when there is none.
std::optional<std::string> topLevelNotifyLine(std::string_view text);

// A top-level notify line containing AgentHooks::linkPrefix exists (a missing file is empty).
bool isInstalled(const std::optional<std::string_view>& bytes);

// Adds the marker and tocka's notify line: above the first table header (with one empty line
// after them), or else at the end after one empty separator line, ending in a line feed.
// `unchanged` when tocka's line is there, `conflict` for a foreign top-level notify.
CodexEdit install(const std::optional<std::string_view>& bytes);

// Removes the first notify assignment line containing the link prefix when it is top-level,
// with the marker directly above it, and one blank line left over at that place when the line
// above it is blank too (or it is the first line). `unchanged` when there is none.
CodexEdit remove(const std::optional<std::string_view>& bytes);

} // namespace CodexConfigFile

} // namespace tocka
