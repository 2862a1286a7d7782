#pragma once
// Keep awake's values: the lengths a manual session can have, the session with its end and the
// text of the time left, and the policy deciding from a session, the watched apps and the power
// source whether the computer is to stay awake, and why. Pure: "now" is always passed in.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "core/foundation/clock.h"

namespace tocka {

enum class KeepAwakeDuration { minutes15, hour1, hours2, untilOff };

namespace KeepAwakeDurations {
// Declaration order, the order of every list that offers them.
inline constexpr std::array<KeepAwakeDuration, 4> allCases{KeepAwakeDuration::minutes15, KeepAwakeDuration::hour1,
                                                           KeepAwakeDuration::hours2, KeepAwakeDuration::untilOff};
// "minutes15", "hour1", "hours2", "untilOff".
std::string_view rawValue(KeepAwakeDuration duration);
// The case whose raw value is exactly `raw` (case-sensitive); none otherwise.
std::optional<KeepAwakeDuration> fromRawValue(std::string_view raw);
// "15 minutes", "1 hour", "2 hours", "Until turned off".
std::string_view title(KeepAwakeDuration duration);
// 900, 3600, 7200; none for untilOff.
std::optional<TimeInterval> seconds(KeepAwakeDuration duration);
} // namespace KeepAwakeDurations

// One manual session; no end means until turned off. Times are wall-clock dates.
struct KeepAwakeSession {
    Date startedAt = 0;
    std::optional<Date> endsAt;

    bool operator==(const KeepAwakeSession&) const = default;

    static KeepAwakeSession start(KeepAwakeDuration duration, Date now);
    // Seconds left, never below 0; none without an end.
    std::optional<TimeInterval> remaining(Date now) const;
    // Whether now is at or after the end; false without an end.
    bool hasEnded(Date now) const;
    // "Until turned off" without an end, else formatRemaining of the seconds left.
    std::string remainingText(Date now) const;
    // "Ending", "Under a minute left", "15 min left", "1 h left", "1 h 01 min left".
    static std::string formatRemaining(TimeInterval seconds);
};

// Why the computer is kept awake.
struct KeepAwakeReason {
    struct App {
        std::string id; // the watched app that runs
        bool operator==(const App&) const = default;
    };
    struct Manual {
        bool operator==(const Manual&) const = default;
    };
    struct Power {
        bool operator==(const Power&) const = default;
    };
    std::variant<App, Manual, Power> value;

    bool operator==(const KeepAwakeReason&) const = default;
    bool isManual() const { return std::holds_alternative<Manual>(value); }
    bool isPower() const { return std::holds_alternative<Power>(value); }
    const std::string* appID() const {
        const App* app = std::get_if<App>(&value);
        return app ? &app->id : nullptr;
    }
};

struct KeepAwakePolicy {
    std::optional<KeepAwakeSession> session;
    std::set<std::string> whileAppsRun;
    bool whileOnPower = false;

    bool operator==(const KeepAwakePolicy&) const = default;

    // A running session (without an end, or ending after now) wins; then the watched app that runs
    // whose id sorts first; then power while whileOnPower is set; else none.
    std::optional<KeepAwakeReason> reason(Date now, const std::set<std::string>& runningApps, bool onPower) const;
};

} // namespace tocka
