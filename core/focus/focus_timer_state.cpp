/*
 * Runs a countdown by turning seconds left into an end date on start and back into seconds on
 * pause, so time passes without any call. pause(), tick() and reset() first let finishIfDue()
 * check for an end already reached, and stretches are closed through closeSegment(), which hands
 * each one out once. fromJson() checks types and the phase name but no ranges; a value from an
 * edited record needs repaired() before its fields can be relied on.
 */
#include "core/focus/focus_timer_state.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/decode_failure.h"

namespace tocka {

namespace {

TimeInterval clampFocusDuration(TimeInterval seconds) {
    // std::clamp() would hand a NaN through, as its comparisons are all false; an infinite length
    // does get limited to the range.
    if (std::isnan(seconds)) return 1500;
    return std::clamp(seconds, FocusTimerState::kMinDuration, FocusTimerState::kMaxDuration);
}

} // namespace

FocusTimerState::FocusTimerState(TimeInterval seconds) : duration(clampFocusDuration(seconds)) {}

TimeInterval FocusTimerState::remaining(Date now) const {
    switch (phase) {
    case Phase::idle: return duration;
    // A pause without its seconds counts as the whole length, in start() too; a run without an end
    // has 0 left.
    case Phase::paused: return pausedRemaining.value_or(duration);
    case Phase::finished: return 0;
    case Phase::running: return std::max(0.0, endsAt.value_or(now) - now);
    }
    return 0;
}

double FocusTimerState::progress(Date now) const {
    if (!(duration > 0)) return 0;
    // With 375 of 1500 seconds left this is 0.75. A pause holding more than the length gives a
    // negative value, which the clamp turns to 0.
    const double fraction = 1.0 - remaining(now) / duration;
    if (std::isnan(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

bool FocusTimerState::setDuration(TimeInterval seconds) {
    if (phase != Phase::idle && phase != Phase::finished) return false;
    duration = clampFocusDuration(seconds);
    phase = Phase::idle;
    return true;
}

FocusTimerState::Transition FocusTimerState::start(Date now) {
    switch (phase) {
    case Phase::running: return {};
    // The end moves by the time spent paused: 600 seconds left, resumed at 1000, end at 1600.
    case Phase::paused: endsAt = now + pausedRemaining.value_or(duration); break;
    case Phase::idle:
    case Phase::finished: endsAt = now + duration; break;
    }
    segmentStart = now;
    pausedRemaining.reset();
    phase = Phase::running;
    return {};
}

FocusTimerState::Transition FocusTimerState::pause(Date now) {
    if (phase != Phase::running) return {};
    // Comes first: an end reached before this call finishes the countdown, where a pause would
    // count time past the end.
    if (std::optional<Transition> done = finishIfDue(now)) return *done;
    std::optional<DateInterval> focused = closeSegment(now);
    pausedRemaining = std::max(0.0, endsAt.value_or(now) - now);
    endsAt.reset();
    phase = Phase::paused;
    return {focused, false};
}

FocusTimerState::Transition FocusTimerState::toggle(Date now) {
    return phase == Phase::running ? pause(now) : start(now);
}

FocusTimerState::Transition FocusTimerState::tick(Date now) { return finishIfDue(now).value_or(Transition{}); }

FocusTimerState::Transition FocusTimerState::reset(Date now) {
    std::optional<DateInterval> focused;
    if (phase == Phase::running) {
        // A due end still closes the stretch at the end date rather than at `now`, but its
        // finished flag is dropped.
        if (std::optional<Transition> done = finishIfDue(now))
            focused = done->focused;
        else
            focused = closeSegment(now);
    }
    phase = Phase::idle;
    endsAt.reset();
    pausedRemaining.reset();
    segmentStart.reset();
    return {focused, false};
}

std::optional<FocusTimerState::Transition> FocusTimerState::finishIfDue(Date now) {
    if (phase != Phase::running || !endsAt || !(now >= *endsAt)) return std::nullopt;
    // A tick at 1620 for an end at 1600 counts the stretch up to 1600.
    std::optional<DateInterval> focused = closeSegment(*endsAt);
    phase = Phase::finished;
    endsAt.reset();
    return Transition{focused, true};
}

std::optional<DateInterval> FocusTimerState::closeSegment(Date t) {
    std::optional<DateInterval> interval;
    // A stretch of no length, or one turned negative by a clock set back, gives nothing; its start
    // is cleared all the same.
    if (segmentStart && t > *segmentStart) interval = DateInterval{*segmentStart, t};
    segmentStart.reset();
    return interval;
}

FocusTimerState FocusTimerState::repaired(Date now) const {
    FocusTimerState out = *this;
    out.duration = clampFocusDuration(duration);
    const auto finiteOr = [](std::optional<double> value) -> std::optional<double> {
        return value && std::isfinite(*value) ? value : std::nullopt;
    };
    out.endsAt = finiteOr(endsAt);
    out.segmentStart = finiteOr(segmentStart);
    // Only NaN is dropped here; an infinite value in a pause is limited to the length below.
    out.pausedRemaining = pausedRemaining && !std::isnan(*pausedRemaining) ? pausedRemaining : std::nullopt;
    switch (out.phase) {
    case Phase::idle:
    case Phase::finished:
        out.endsAt.reset();
        out.pausedRemaining.reset();
        out.segmentStart.reset();
        break;
    case Phase::paused:
        out.endsAt.reset();
        out.segmentStart.reset();
        if (out.pausedRemaining) out.pausedRemaining = std::clamp(*out.pausedRemaining, 0.0, out.duration);
        break;
    case Phase::running:
        out.pausedRemaining.reset();
        if (!out.endsAt) {
            // Nothing says when it ends: it would never finish.
            out.phase = Phase::idle;
            out.segmentStart.reset();
            break;
        }
        // With a length of 1500 at `now` 1000, an end of 9000 becomes 2500. An end already past
        // stays, and the next tick finishes it.
        out.endsAt = std::min(*out.endsAt, now + out.duration);
        if (out.segmentStart) {
            // Measured from the end as just limited: with that length and an end of 2500, a start
            // of 400 becomes 1000. A start after the end is dropped, and the countdown then runs
            // without counting a stretch.
            const Date earliest = *out.endsAt - out.duration;
            if (*out.segmentStart < earliest) out.segmentStart = earliest;
            if (*out.segmentStart > *out.endsAt) out.segmentStart.reset();
        }
        break;
    }
    return out;
}

nlohmann::json FocusTimerState::toJson() const {
    nlohmann::json json{{"phase", std::string(toRaw(phase))}, {"duration", duration}};
    if (endsAt) json["endsAt"] = toReferenceDate(*endsAt);
    if (pausedRemaining) json["pausedRemaining"] = *pausedRemaining;
    if (segmentStart) json["segmentStart"] = toReferenceDate(*segmentStart);
    return json;
}

std::optional<FocusTimerState> FocusTimerState::fromJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object()) return decodeFailed(error, "the timer is not an object");
    FocusTimerState out;
    const nlohmann::json* phase = findMember(json, "phase");
    if (!phase) return memberFailed(error, "phase", "is missing");
    if (!phase->is_string()) return memberFailed(error, "phase", "is not a string");
    std::optional<Phase> known = fromRaw<Phase>(phase->get_ref<const std::string&>());
    if (!known) return memberFailed(error, "phase", "names no phase");
    out.phase = *known;
    const nlohmann::json* duration = findMember(json, "duration");
    if (!duration) return memberFailed(error, "duration", "is missing");
    if (!duration->is_number()) return memberFailed(error, "duration", "is not a number");
    out.duration = duration->get<double>();

    const auto optionalNumber = [&](const char* key, std::optional<double>& into, bool isDate) -> bool {
        const nlohmann::json* value = findMember(json, key);
        // Absent and null both leave the field empty and succeed; only a value of another type
        // fails.
        if (!value || value->is_null()) return true;
        if (!value->is_number()) return false;
        const double number = value->get<double>();
        into = isDate ? fromReferenceDate(number) : number;
        return true;
    };
    if (!optionalNumber("endsAt", out.endsAt, true)) return memberFailed(error, "endsAt", "is not a number");
    if (!optionalNumber("pausedRemaining", out.pausedRemaining, false))
        return memberFailed(error, "pausedRemaining", "is not a number");
    if (!optionalNumber("segmentStart", out.segmentStart, true))
        return memberFailed(error, "segmentStart", "is not a number");
    return out;
}

} // namespace tocka
