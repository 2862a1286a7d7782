#pragma once
// Pure edits of the Claude Code user settings ("~/.claude/settings.json"): add tocka's Stop and
// Notification hooks, test for them, remove only tocka's entries, and the JSON text offered for a
// set-up by hand. Every operation takes the file's current bytes (none when it does not exist)
// and returns new bytes or a verdict; reading, writing, backups and undo belong to the caller.
//
// The layout read and written: the root object's "hooks" is an object of hook event names, each
// an array of hook groups; a group is an object whose "hooks" array holds entries; an entry is an
// object with a string "command". Everything else at every level is kept.
//
// A rewrite never changes a value the file holds. The file is refused (an error, no bytes)
// rather than rewritten when that cannot be promised:
//   - not JSON, invalid UTF-8, a byte order mark, or a top level that is not an object:
//     notJSONObject;
//   - a key that appears twice in one object, a number that does not read back exactly (beyond
//     64-bit integers or double precision: 1e400, 0.1000000000000000000001,
//     123456789012345678901), or nesting deeper than the JSON writer writes: valuesNotKept.
// The second group only matters when the file would be rewritten: an install that has nothing to
// add, or a removal that finds nothing of tocka's, answers `unchanged` as usual.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/agent/agent_hooks.h"

namespace tocka {

// The outcome of an edit: the complete new file (UTF-8 JSON ending in one line feed), or
// nothing to write.
struct HookEdit {
    enum class Kind { changed, unchanged };
    Kind kind = Kind::unchanged;
    std::string bytes; // for `changed`; empty for `unchanged`

    static HookEdit changed(std::string bytes) { return {Kind::changed, std::move(bytes)}; }
    static HookEdit unchanged() { return {}; }
    bool operator==(const HookEdit&) const = default;
};

// Why a settings file was left alone.
struct HookEditError {
    enum class Kind { eventNotArray, notJSONObject, hooksNotObject, valuesNotKept };
    Kind kind = Kind::notJSONObject;
    std::string eventName; // for eventNotArray: "Stop" or "Notification"
    std::string reason;    // for notJSONObject and valuesNotKept: what was found, as plain text

    bool operator==(const HookEditError&) const = default;

    // One line for the user, e.g. "\"hooks\" is not an object" or "not valid JSON (line 3,
    // column 7)". Parts of the file appear quoted and escaped, never raw.
    std::string description() const;
};

using HookEditResult = std::variant<HookEdit, HookEditError>;

namespace AgentHooks {

// The value as the settings file is written: pretty-printed with two spaces per level,
// " : " between key and value, keys sorted, "/" unescaped, non-ASCII as UTF-8. "{}" when the
// value cannot be written.
std::string jsonText(const nlohmann::json& value);

// The text for setting the hooks up by hand: {"hooks": {"Notification": [group],
// "Stop": [group]}} as jsonText writes it, without a final line feed.
std::string claudeHooksSnippet();

} // namespace AgentHooks

namespace ClaudeHooksFile {

// {"hooks": [{"type": "command", "command": AgentHooks::claudeCommand(event)}]}
nlohmann::json hookGroup(AgentEvent event);

// Adds the groups of the events not yet served (an event is served when one of its groups holds
// an entry whose command equals tocka's exactly). Other groups of the same event stay first.
// Errors: notJSONObject, hooksNotObject, eventNotArray (the first event, in claudeEvents order,
// whose member is not an array, even when the other needs no change), valuesNotKept.
HookEditResult install(const std::optional<std::string_view>& bytes);

// Removes every entry whose command contains AgentHooks::linkPrefix, under every event; a group
// left without entries goes, an event left without groups goes, and "hooks" goes when empty.
// "hooks" or an event that is not what the layout says is left alone. Errors: notJSONObject,
// valuesNotKept.
HookEditResult remove(const std::optional<std::string_view>& bytes);

// Both events served. False when the file cannot be read as a JSON object.
bool isInstalled(const std::optional<std::string_view>& bytes);

// Whether a group holds an entry whose command equals `command` exactly.
bool groupHasCommand(const nlohmann::json& group, std::string_view command);
// Whether the event's member is an array holding such a group.
bool eventHasCommand(const nlohmann::json& hooks, std::string_view eventName, std::string_view command);

} // namespace ClaudeHooksFile

} // namespace tocka
