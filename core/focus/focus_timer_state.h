#pragma once
// The focus countdown as a plain value: its phase, its length, the absolute end while it runs,
// the seconds frozen at a pause and the start of the focused stretch running now. Nothing here
// reads a clock: every operation takes `now`, and a running countdown only knows its end date,
// so the stored value survives a restart and the remaining time is always computed from it.
//
// The operations that end a focused stretch report it in a Transition: the closed interval (the
// caller adds it to the daily totals) and whether the countdown reached its end in this step
// (the caller plays the end chime).
//
// Invariants kept by the operations: running has `endsAt` and `segmentStart` and no
// `pausedRemaining`; paused has `pausedRemaining` and neither date; idle and finished have none.
// A value decoded from a hand-edited record may break them; repaired() restores them.

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/foundation/clock.h"
#include "core/foundation/enum_strings.h"

namespace tocka {

// A stretch of time from `start` to `end` (Unix seconds).
struct DateInterval {
    Date start = 0;
    Date end = 0;
    TimeInterval duration() const { return end - start; }
    bool operator==(const DateInterval&) const = default;
};

struct FocusTimerState {
    enum class Phase { idle, running, paused, finished };

    struct Transition {
        std::optional<DateInterval> focused; // the focused stretch this operation closed
        bool finished = false;               // the countdown reached its end in this operation
        bool operator==(const Transition&) const = default;
    };

    // The allowed length, 1 minute to 3 hours, and the two usual ones (25 and 50 minutes).
    static constexpr TimeInterval kMinDuration = 60;
    static constexpr TimeInterval kMaxDuration = 10'800;
    static constexpr std::array<TimeInterval, 2> kPresets{1500, 3000};

    Phase phase = Phase::idle;
    TimeInterval duration = 1500;
    std::optional<Date> endsAt;
    std::optional<TimeInterval> pausedRemaining;
    std::optional<Date> segmentStart;

    FocusTimerState() = default;
    // Idle, the length limited to the allowed range.
    explicit FocusTimerState(TimeInterval seconds);

    bool operator==(const FocusTimerState&) const = default;

    bool isRunning() const { return phase == Phase::running; }
    // Seconds left at `now`; 0 once the end date has passed (until the next tick finishes it).
    TimeInterval remaining(Date now) const;
    // The elapsed fraction, 0...1.
    double progress(Date now) const;
    // Sets the length (limited to the range) and makes the countdown idle; only while idle or
    // finished, otherwise refused (false) and nothing changes.
    bool setDuration(TimeInterval seconds);
    // Starts (idle, finished), resumes (paused) or does nothing (running). Always empty.
    Transition start(Date now);
    // Pauses a running countdown, or finishes it when its end is due.
    Transition pause(Date now);
    // Pause when running, otherwise start.
    Transition toggle(Date now);
    // Finishes a running countdown whose end is due; the empty transition otherwise.
    Transition tick(Date now);
    // Back to idle keeping the length; never reports finished.
    Transition reset(Date now);

    // The value brought back within its invariants after a hand edit: the length limited to the
    // range (a non-number gives 25 minutes); fields the phase does not have dropped; a running
    // countdown without an end becomes idle, and one ending later than a whole length from
    // `now` ends a length from now; a pause holds at most the length; a segment starts no
    // earlier than a length before the end, so a countdown never shows or counts more than its
    // length.
    FocusTimerState repaired(Date now) const;

    // {"phase", "duration", and the optional keys when present}; dates in seconds since 2001.
    nlohmann::json toJson() const;
    // Requires "phase" (a known raw value) and "duration" (a number, taken unchanged); the
    // optional keys, when present and not null, must be numbers.
    static std::optional<FocusTimerState> fromJson(const nlohmann::json& json, std::string* error = nullptr);

private:
    std::optional<Transition> finishIfDue(Date now);
    std::optional<DateInterval> closeSegment(Date t);
};

template <>
inline constexpr EnumStrings<FocusTimerState::Phase, 4> kEnumStrings<FocusTimerState::Phase>{{{
    {FocusTimerState::Phase::idle, "idle"},
    {FocusTimerState::Phase::running, "running"},
    {FocusTimerState::Phase::paused, "paused"},
    {FocusTimerState::Phase::finished, "finished"},
}}};

} // namespace tocka
