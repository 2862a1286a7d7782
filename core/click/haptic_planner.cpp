/*
 * Turns one input event into zero, one or two pulse offsets. The settings pick a pattern by event
 * kind, then a gap check against the last accepted pattern takes or drops it whole. Only lastPulse
 * and notches carry over from call to call.
 */
#include "core/click/haptic_planner.h"

namespace tocka {

namespace {

HapticPulses single() { return HapticPulses{{0.0, 0.0}, 1}; }
HapticPulses doublePulse() { return HapticPulses{{0.0, HapticPlanner::pulseSpacing}, 2}; }

} // namespace

HapticPulses HapticPlanner::plan(const HapticEvent& event, bool quiet, double now) {
    if (!settings.enabled || (quiet && settings.followQuiet)) return {};

    HapticPulses pattern;
    switch (event.kind) {
    case HapticEvent::Kind::click:
        if (settings.clicks) pattern = single();
        break;
    case HapticEvent::Kind::doubleClick:
        if (settings.flourishes && settings.clicks) pattern = doublePulse();
        else if (settings.flourishes || settings.clicks) pattern = single();
        break;
    case HapticEvent::Kind::longPress:
        if (settings.flourishes) pattern = single();
        break;
    case HapticEvent::Kind::shortcut:
        if (settings.shortcuts) pattern = doublePulse();
        break;
    case HapticEvent::Kind::recording:
        if (settings.recording) pattern = single();
        break;
    case HapticEvent::Kind::scroll: {
        if (event.ticks <= 0 || !settings.scroll) break;
        const std::int64_t every = settings.scrollEvery >= 2 ? settings.scrollEvery : 1;
        const std::int64_t old = notches;
        // The count saturates instead of overflowing; no real scrolling gets there.
        std::int64_t updated;
        if (__builtin_add_overflow(old, event.ticks, &updated))
            updated = std::numeric_limits<std::int64_t>::max();
        notches = updated;
        // A pulse is due when the count crosses a multiple of `every`: with 3, going from 2 to 4
        // notches gives 0 < 1. Crossing several multiples in one event still gives one pulse.
        if (old / every < updated / every) pattern = single();
        break;
    }
    }

    if (pattern.empty()) return {};
    // A dropped pattern leaves lastPulse alone, but its scroll notches stay counted.
    if (now + pattern[0] - lastPulse < minimumGap) return {};
    lastPulse = now + pattern[pattern.size() - 1];
    return pattern;
}

} // namespace tocka
