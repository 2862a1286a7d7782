/*
 * Turns input events into moods that run out by themselves. An event records the time of activity
 * and, when reactions are on, moves the end time of a mood forward; mood() compares those end
 * times with the time asked about and falls back on idle time for yawning and dozing. nextChange()
 * reads the same fields and must follow the same rules as mood(), or a host's timer would miss a
 * change. The gaze functions are separate arithmetic without state.
 */
#include "core/pet/pet_brain.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/saturating.h"

namespace tocka {

void PetBrain::click(PetClick kind, double t) {
    clickCount = saturatingAdd(clickCount, 1);
    lastActivity = t;
    // With reactions off the click still counts and still puts off dozing, but starts no mood.
    if (!reacts) return;
    recentClicks.push_back(t);
    while (!recentClicks.empty() && t - recentClicks.front() > streakWindow) recentClicks.pop_front();
    // A host's clock never goes back, but a list must stay short whatever it is told.
    while (recentClicks.size() > 1 && recentClicks.front() > t) recentClicks.pop_front();

    // One click starts one mood, the first that matches. With the defaults, click 1000 is a
    // multiple of both 1000 and 25 and celebrates instead of winking. Testing celebrateEvery first
    // also keeps the remainder from dividing by zero.
    if (celebrateEvery >= 1 && clickCount % celebrateEvery == 0) {
        // The end time is set, not added to, so a repeat restarts the mood from this event.
        celebrateUntil = t + celebrateLength;
    } else if (static_cast<std::int64_t>(recentClicks.size()) >= streakClicks) {
        excitedUntil = t + excitedLength;
    } else if (kind == PetClick::secondary) {
        surprisedUntil = t + surprisedLength;
    } else if (clickCount % std::max<std::int64_t>(winkEvery, 1) == 0) {
        winkUntil = t + kWinkLength;
    } else {
        bounceUntil = t + bounceLength;
    }
}

void PetBrain::scroll(std::int64_t ticks, double t) {
    if (ticks <= 0) return;
    lastActivity = t;
    if (!reacts) return;
    recentScroll.push_back({t, ticks});
    while (!recentScroll.empty() && t - recentScroll.front().time > dizzyWindow) recentScroll.pop_front();
    std::int64_t sum = 0;
    for (const ScrollEntry& e : recentScroll) sum = saturatingAdd(sum, e.ticks);
    if (sum >= dizzyTicks) {
        dizzyUntil = t + dizzyLength;
        // Emptying the list makes the next dizzy spell need a full new total: 25 and 15 ticks
        // within two seconds reach 40, and the following tick starts again from 1.
        recentScroll.clear();
    }
}

void PetBrain::pat(double t) {
    lastActivity = t;
    if (reacts) loveUntil = t + loveLength;
}

PetMood PetBrain::mood(double t) const {
    // The order of these tests is the priority when several moods overlap. An end time is
    // exclusive: at exactly that instant the mood is over, which is what nextChange() relies on.
    if (t < celebrateUntil) return PetMood::celebrate;
    if (t < excitedUntil) return PetMood::excited;
    if (t < loveUntil) return PetMood::love;
    if (t < dizzyUntil) return PetMood::dizzy;
    if (t < surprisedUntil) return PetMood::surprised;
    if (t < winkUntil) return PetMood::wink;
    if (t < bounceUntil) return PetMood::bounce;
    if (!dozeAfter) return PetMood::idle;
    const double idle = t - idleSince();
    if (idle >= *dozeAfter) return PetMood::dozing;
    // With the defaults the pet yawns from 116 to 120 seconds of idling. A doze delay of 8 seconds
    // or less gets no yawn, as the yawn would fill half of the wait or more.
    if (*dozeAfter - yawnLead <= idle && *dozeAfter > 2 * yawnLead) return PetMood::yawn;
    return PetMood::idle;
}

std::optional<double> PetBrain::nextChange(double t) const {
    std::optional<double> next;
    auto consider = [&](double at) {
        // Times already past, including the kNever start value, fail the first test. A kept time
        // may belong to a mood hidden by a stronger one, so mood() can give the same answer there.
        if (at > t && std::isfinite(at) && (!next || at < *next)) next = at;
    };
    for (double end : {celebrateUntil, excitedUntil, loveUntil, dizzyUntil, surprisedUntil, winkUntil, bounceUntil})
        consider(end);
    if (dozeAfter) {
        const double since = idleSince();
        if (*dozeAfter > 2 * yawnLead) consider(since + (*dozeAfter - yawnLead));
        consider(since + *dozeAfter);
    }
    return next;
}

namespace PetGaze {

PetVector offset(PetVector eye, PetVector target, double reach) {
    const double dx = target.x - eye.x;
    const double dy = target.y - eye.y;
    const double distance = std::hypot(dx, dy);
    // The negated test also catches NaN, and the second one infinity, so the division below has a
    // usable divisor.
    if (!(distance > 0.5) || !std::isfinite(distance)) return {};
    const double length = std::min(distance / std::max(1.0, reach), 1.0);
    // A target 30 right and 40 along y with a reach of 100 is 50 away: length 0.5, result {0.3,
    // 0.4}.
    return {dx / distance * length, dy / distance * length};
}

PetVector quantizedFlipped(PetVector v) {
    auto step = [](double x) { return std::round(20 * x) / 20; }; // std::round: halves away from zero
    // Adding 0.0 turns a negative zero, which the minus sign makes from 0, into plain zero.
    return {step(v.x) + 0.0, -step(v.y) + 0.0};
}

} // namespace PetGaze

} // namespace tocka
