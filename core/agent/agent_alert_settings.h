#pragma once
// The agent alerts tool's stored settings, under "tool.agent-alerts": whether alerts play at all,
// how loud, which agents may alert, whether the screen edges glow, the tone chosen per event, and
// the record of the last hook set-up per agent (what undo works from).
//
// The decoder is strict about the six plain members (all present, of their types; the settings
// box lays the stored object over the encoded defaults first, so a missing one takes its
// default). `tones` keeps whatever text pairs it holds: an unknown event or tone name is kept
// and simply never used. A backup record that is null or missing is none; one that is present
// but malformed makes the whole record fall back to the defaults, like any other bad member.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/agent/agent_alert.h"
#include "core/agent/alert_tone.h"
#include "core/agent/hook_backup.h"

namespace tocka {

struct AgentAlertSettings {
    bool enabled = true;
    double volume = 0.7; // 0 silent ... 1 full
    bool claude = true;
    bool codex = true;
    bool glow = true;
    // AgentEvent raw value -> AlertTone raw value.
    std::map<std::string, std::string> tones;
    std::optional<HookBackupRecord> claudeBackup;
    std::optional<HookBackupRecord> codexBackup;

    bool operator==(const AgentAlertSettings&) const = default;

    // The six plain members always; the two records only when present.
    nlohmann::json toJson() const;
    static std::optional<AgentAlertSettings> fromJson(const nlohmann::json& json, std::string* error = nullptr);

    // Whether alerts from `agent` are wanted.
    bool wants(AgentKind agent) const { return agent == AgentKind::claude ? claude : codex; }
    // The tone to play for `event`: the stored choice when it names a tone, else the event's
    // default (stop: chime, needs-input: ping, notification: bell).
    AlertTone toneFor(AgentEvent event) const;
    static AlertTone defaultTone(AgentEvent event);

    std::optional<HookBackupRecord>& backup(AgentKind agent) { return agent == AgentKind::claude ? claudeBackup : codexBackup; }
    const std::optional<HookBackupRecord>& backup(AgentKind agent) const {
        return agent == AgentKind::claude ? claudeBackup : codexBackup;
    }
};

} // namespace tocka
