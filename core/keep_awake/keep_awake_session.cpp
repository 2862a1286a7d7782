/*
 * Maps the manual session lengths to their strings and seconds, and answers from a caller-supplied
 * time how long a session has left and whether anything keeps the computer awake. One table backs
 * the lookups in both directions. Starting a session turns a length into an absolute end once, and
 * the later queries compare that end with the time they are given. Nothing here counts down or
 * clears a session that has ended.
 */
#include "core/keep_awake/keep_awake_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tocka {

namespace {

struct KeepAwakeDurationRow {
    KeepAwakeDuration duration;
    std::string_view raw;
    std::string_view title;
    std::optional<TimeInterval> seconds;
};

// Rows are looked up by the enum's numeric value, so they must stay in its declaration order; a
// case inserted in the enum needs its row at the same position.
constexpr std::array<KeepAwakeDurationRow, 4> kKeepAwakeDurationRows{{
    {KeepAwakeDuration::minutes15, "minutes15", "15 minutes", 900},
    {KeepAwakeDuration::hour1, "hour1", "1 hour", 3600},
    {KeepAwakeDuration::hours2, "hours2", "2 hours", 7200},
    {KeepAwakeDuration::untilOff, "untilOff", "Until turned off", std::nullopt},
}};

const KeepAwakeDurationRow& keepAwakeDurationRow(KeepAwakeDuration duration) {
    return kKeepAwakeDurationRows[std::size_t(duration)];
}

} // namespace

namespace KeepAwakeDurations {

std::string_view rawValue(KeepAwakeDuration duration) { return keepAwakeDurationRow(duration).raw; }

std::optional<KeepAwakeDuration> fromRawValue(std::string_view raw) {
    for (const KeepAwakeDurationRow& row : kKeepAwakeDurationRows)
        if (row.raw == raw) return row.duration;
    return std::nullopt;
}

std::string_view title(KeepAwakeDuration duration) { return keepAwakeDurationRow(duration).title; }

std::optional<TimeInterval> seconds(KeepAwakeDuration duration) { return keepAwakeDurationRow(duration).seconds; }

} // namespace KeepAwakeDurations

KeepAwakeSession KeepAwakeSession::start(KeepAwakeDuration duration, Date now) {
    KeepAwakeSession session;
    session.startedAt = now;
    // A length without seconds leaves the end unset, which the other methods read as a session
    // that runs until turned off.
    if (const std::optional<TimeInterval> length = KeepAwakeDurations::seconds(duration)) session.endsAt = now + *length;
    return session;
}

std::optional<TimeInterval> KeepAwakeSession::remaining(Date now) const {
    if (!endsAt) return std::nullopt;
    return std::max(0.0, *endsAt - now);
}

bool KeepAwakeSession::hasEnded(Date now) const { return endsAt && now >= *endsAt; }

std::string KeepAwakeSession::remainingText(Date now) const {
    if (!endsAt) return "Until turned off";
    return formatRemaining(std::max(0.0, *endsAt - now));
}

std::string KeepAwakeSession::formatRemaining(TimeInterval seconds) {
    // Written as a negation so that NaN also ends up here, along with zero and negatives.
    if (!(seconds > 0)) return "Ending";
    // Started minutes count in full: 61 seconds read "2 min left", and 3541 seconds round up to 60
    // minutes and so read "1 h left".
    const double minutes = std::ceil(seconds / 60);
    if (minutes < 1 || seconds < 60) return "Under a minute left";
    const long long m = (long long)minutes;
    if (m <= 59) return std::to_string(m) + " min left";
    const long long h = m / 60;
    const long long r = m % 60;
    if (r == 0) return std::to_string(h) + " h left";
    char rest[8];
    // The remainder is 1 to 59 here and is padded to two digits: 3601 seconds are 61 minutes, "1 h
    // 01 min left".
    std::snprintf(rest, sizeof rest, "%02lld", r);
    return std::to_string(h) + " h " + rest + " min left";
}

std::optional<KeepAwakeReason> KeepAwakePolicy::reason(Date now, const std::set<std::string>& runningApps,
                                                       bool onPower) const {
    // The end itself is excluded, in step with hasEnded: at now == endsAt the session no longer
    // counts, and the apps and power are considered.
    if (session && (!session->endsAt || *session->endsAt > now)) return KeepAwakeReason{KeepAwakeReason::Manual{}};
    // Both sets are sorted: the first common id is the one that sorts first.
    for (const std::string& id : whileAppsRun)
        if (runningApps.contains(id)) return KeepAwakeReason{KeepAwakeReason::App{id}};
    if (onPower && whileOnPower) return KeepAwakeReason{KeepAwakeReason::Power{}};
    return std::nullopt;
}

} // namespace tocka
