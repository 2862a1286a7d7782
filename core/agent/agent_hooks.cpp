#include "core/agent/agent_hooks.h"

namespace tocka::AgentHooks {
namespace {

// The link is a fixed ASCII text without quotes, so single quotes keep it one shell word.
std::string openCommand(AgentKind agent, AgentEvent event) {
    return "xdg-open '" + AgentAlert::link(agent, event) + "'";
}

} // namespace

std::string claudeCommand(AgentEvent event) { return openCommand(AgentKind::claude, event); }

std::vector<std::string> codexNotifyArguments() {
    return {"/bin/sh", "-c", openCommand(AgentKind::codex, AgentEvent::stop), "tocka"};
}

} // namespace tocka::AgentHooks
