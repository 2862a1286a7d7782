// Claude Code settings files through install and remove. For any file: an install that writes
// gives JSON that is installed and that a second install leaves alone; removing after it gives
// back the original values without tocka's entries (the Stop and Notification lists and "hooks"
// itself go when nothing else is left in them); removing leaves nothing of tocka's. A file that
// is already installed is never rewritten by install. An install that refuses or leaves the
// file alone agrees with isInstalled.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/agent/agent_hooks.h"
#include "core/agent/claude_hooks_file.h"

using namespace tocka;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool isOurs(const json& entry) {
    if (!entry.is_object() || !entry.contains("command") || !entry["command"].is_string()) return false;
    return entry["command"].get<std::string>().find(AgentHooks::linkPrefix) != std::string::npos;
}

bool isClaudeEvent(const std::string& name) {
    for (const auto& row : AgentHooks::claudeEvents)
        if (row.hookEvent == name) return true;
    return false;
}

// The settings as they should read after a removal: every entry of tocka's gone, a group
// emptied by that gone, an event list emptied by that gone, and "hooks" gone when empty. After
// an install (`installed`) the Stop and Notification lists count as touched even when they were
// empty, since the install filled them.
json withoutOurs(json root, bool installed) {
    if (!root.contains("hooks") || !root["hooks"].is_object()) return root;
    json& hooks = root["hooks"];
    json kept = json::object();
    for (auto& [name, groups] : hooks.items()) {
        if (!groups.is_array()) {
            kept[name] = groups;
            continue;
        }
        json keptGroups = json::array();
        bool affected = installed && isClaudeEvent(name);
        for (const json& group : groups) {
            const bool hasEntries = group.is_object() && group.contains("hooks") && group["hooks"].is_array();
            bool hasOurs = false;
            json others = json::array();
            if (hasEntries)
                for (const json& entry : group["hooks"]) {
                    if (isOurs(entry))
                        hasOurs = true;
                    else
                        others.push_back(entry);
                }
            if (!hasOurs) {
                keptGroups.push_back(group);
                continue;
            }
            affected = true;
            if (others.empty()) continue;
            json shortened = group;
            shortened["hooks"] = others;
            keptGroups.push_back(shortened);
        }
        if (!(affected && keptGroups.empty())) kept[name] = keptGroups;
    }
    if (kept.empty())
        root.erase("hooks");
    else
        hooks = kept;
    return root;
}

bool holdsOurs(const json& root) {
    if (!root.contains("hooks") || !root["hooks"].is_object()) return false;
    for (const auto& [name, groups] : root["hooks"].items()) {
        if (!groups.is_array()) continue;
        for (const json& group : groups) {
            if (!group.is_object() || !group.contains("hooks") || !group["hooks"].is_array()) continue;
            for (const json& entry : group["hooks"])
                if (isOurs(entry)) return true;
        }
    }
    return false;
}

// The file as JSON; the empty or blank file reads as the empty object.
json readFile(std::string_view bytes) {
    if (bytes.find_first_not_of(" \t\n\r") == std::string_view::npos) return json::object();
    return json::parse(bytes, nullptr, /*allow_exceptions=*/false);
}

json readWritten(const std::string& bytes) {
    if (bytes.empty() || bytes.back() != '\n' || (bytes.size() > 1 && bytes[bytes.size() - 2] == '\n'))
        fail("a written file does not end in exactly one line feed");
    json value = json::parse(bytes, nullptr, false);
    if (value.is_discarded() || !value.is_object()) fail("a written file is not a JSON object");
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string_view> file =
        size == 0 ? std::nullopt : std::optional<std::string_view>(input);

    const bool installedBefore = ClaudeHooksFile::isInstalled(file);
    const HookEditResult removed = ClaudeHooksFile::remove(file);
    if (const auto* edit = std::get_if<HookEdit>(&removed); edit && edit->kind == HookEdit::Kind::changed) {
        const json value = readWritten(edit->bytes);
        if (holdsOurs(value)) fail("a removal leaves an entry of tocka's");
        if (ClaudeHooksFile::isInstalled(edit->bytes)) fail("still installed after a removal");
        if (value != withoutOurs(readFile(input), false)) fail("a removal changed more than tocka's entries");
    }

    const HookEditResult installed = ClaudeHooksFile::install(file);
    const auto* edit = std::get_if<HookEdit>(&installed);
    if (installedBefore && !(edit && edit->kind == HookEdit::Kind::unchanged))
        fail("an installed file is not left alone by install");
    if (!edit) return 0;
    if (edit->kind == HookEdit::Kind::unchanged) {
        if (!installedBefore) fail("install left alone a file that is not installed");
        return 0;
    }

    readWritten(edit->bytes);
    if (!ClaudeHooksFile::isInstalled(edit->bytes)) fail("not installed after an install");
    if (ClaudeHooksFile::install(edit->bytes) != HookEditResult(HookEdit::unchanged()))
        fail("a second install changes the file");

    const HookEditResult undone = ClaudeHooksFile::remove(edit->bytes);
    const auto* back = std::get_if<HookEdit>(&undone);
    if (!back || back->kind != HookEdit::Kind::changed) fail("removing after an install does not write");
    const json restored = readWritten(back->bytes);
    const json original = readFile(input);
    if (original.is_discarded() || !original.is_object()) fail("install wrote over a file that is not JSON");
    if (restored != withoutOurs(original, true)) fail("install then remove does not give the original without tocka's");
    if (ClaudeHooksFile::isInstalled(back->bytes)) fail("still installed after install and remove");
    return 0;
}
