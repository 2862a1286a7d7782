#pragma once
// The commands tocka writes into the coding agents' configuration files. Each one only opens a
// "tocka://agent" link through xdg-open (the desktop's link opener; a running tocka receives the
// link, a second launch forwards it and exits); nothing else runs. Any hook entry or notify line
// whose command contains linkPrefix is tocka's: removal takes exactly those and nothing else.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/agent_alert.h"

namespace tocka::AgentHooks {

// Marks tocka's entries in the agents' files.
inline constexpr std::string_view linkPrefix = "tocka://agent";

// One Claude Code hook event and the alert event its command reports.
struct ClaudeEventRow {
    std::string_view hookEvent; // the key under "hooks" in the settings file
    AgentEvent event;
};

// "Stop" reports stop, "Notification" reports needs-input; in this order.
inline constexpr std::array<ClaudeEventRow, 2> claudeEvents{{
    {"Stop", AgentEvent::stop},
    {"Notification", AgentEvent::needsInput},
}};

// The shell command of a Claude Code hook:
// "xdg-open 'tocka://agent?agent=claude&event=stop'" for stop.
std::string claudeCommand(AgentEvent event);

// The argument list of Codex's notify command: "/bin/sh", "-c",
// "xdg-open 'tocka://agent?agent=codex&event=stop'", "tocka". The shell runs the third as its
// script (which reads no arguments); the fourth becomes the script's name. Codex always reports
// stop.
std::vector<std::string> codexNotifyArguments();

} // namespace tocka::AgentHooks
