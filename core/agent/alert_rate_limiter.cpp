/*
 * Tests an alert against the gap for its key and then the count in the window; only when both pass
 * is its time recorded in both.
 */
#include "core/agent/alert_rate_limiter.h"

#include <algorithm>

namespace tocka {

std::string AlertRateLimiter::key(const AgentAlert& alert) {
    std::string text(toRaw(alert.agent));
    text += '.';
    text += toRaw(alert.event);
    return text;
}

bool AlertRateLimiter::allow(const AgentAlert& alert, double now) {
    const std::string alertKey = key(alert);
    std::erase_if(recent, [now](double t) { return now - t >= windowSeconds; });
    if (const auto last = lastByKey.find(alertKey); last != lastByKey.end() && now - last->second < minInterval)
        return false;
    // A negative maximum becomes 0 before the unsigned cast, so it refuses everything instead of
    // turning into a huge limit.
    if (recent.size() >= static_cast<std::size_t>(std::max(maxPerMinute, 0))) return false;
    lastByKey[alertKey] = now;
    recent.push_back(now);
    return true;
}

} // namespace tocka
