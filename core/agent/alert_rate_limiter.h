#pragma once
// Decides whether an accepted agent alert may sound: at most one alert per agent and event
// within `minInterval` seconds, and at most `maxPerMinute` alerts of any kind within any 60 s.
// The agent alerts tool keeps one (2 s, 12 a minute) in memory and feeds it the monotonic clock.
//
// A refused alert changes nothing but the expiry of old window entries: it neither moves its
// key's last time nor takes a place in the window, so a burst of repeats does not push the next
// allowed alert further out. A plain value; call it from one thread at a time.

#include <map>
#include <string>
#include <vector>

#include "core/agent/agent_alert.h"

namespace tocka {

struct AlertRateLimiter {
    // The window of maxPerMinute; an entry exactly this old has left it.
    static constexpr double windowSeconds = 60;

    double minInterval = 0; // seconds between two allowed alerts of one key
    int maxPerMinute = 0;   // allowed alerts of all keys within any window
    // "<agent>.<event>" ("claude.stop", "codex.needs-input") to the time of its last allowed
    // alert. At most one entry per agent and event; never shrinks.
    std::map<std::string, double> lastByKey;
    // Times of the allowed alerts younger than the window as of the last call, oldest first.
    std::vector<double> recent;

    AlertRateLimiter(double minInterval, int maxPerMinute) : minInterval(minInterval), maxPerMinute(maxPerMinute) {}

    bool operator==(const AlertRateLimiter&) const = default;

    // "claude.stop" for Claude Code's stop event.
    static std::string key(const AgentAlert& alert);

    // Whether the alert may sound at `now` (seconds on a clock that never goes back); a yes
    // records it. An alert exactly minInterval after the last allowed one of its key passes.
    bool allow(const AgentAlert& alert, double now);
};

} // namespace tocka
