#pragma once
// The pet's brain: which mood the desktop pet shows at any instant, from the clicks, scrolls,
// pats and idle time it was told about. A plain value with no clock of its own: every operation
// takes the time (seconds on one monotonic clock chosen by the caller).
//
// The mood is computed on demand from one end time per timed mood and the time of the last
// activity. nextChange() says when the mood may next change by itself, so a host arms one
// single-shot timer rather than asking many times a second.
//
// Busy input stays cheap: the click and scroll lists are trimmed on every event to the last
// streakWindow / dizzyWindow, and sums are 64-bit and saturating.

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>

#include "core/pet/pet_mood.h"

namespace tocka {

struct PetBrain {
    static constexpr double kNever = -std::numeric_limits<double>::infinity();
    // A wink always lasts this long.
    static constexpr double kWinkLength = 0.7;

    explicit PetBrain(double startedAt) : startedAt(startedAt) {}

    double streakWindow = 3.0;
    std::int64_t streakClicks = 8;
    std::optional<double> dozeAfter = 120.0; // none: never dozes nor yawns
    double yawnLead = 4.0;
    double bounceLength = 0.45;
    double excitedLength = 1.6;
    double surprisedLength = 0.9;
    double loveLength = 1.6;
    double dizzyLength = 1.8;
    double celebrateLength = 2.4;
    std::int64_t winkEvery = 25;       // at least 1
    std::int64_t celebrateEvery = 1000; // below 1: never celebrates
    std::int64_t dizzyTicks = 40;
    double dizzyWindow = 2.0;
    bool reacts = true;

    struct ScrollEntry {
        double time = 0;
        std::int64_t ticks = 0;
    };
    std::deque<double> recentClicks;
    std::deque<ScrollEntry> recentScroll;
    std::optional<double> lastActivity;
    double bounceUntil = kNever;
    double excitedUntil = kNever;
    double winkUntil = kNever;
    double surprisedUntil = kNever;
    double loveUntil = kNever;
    double dizzyUntil = kNever;
    double celebrateUntil = kNever;
    std::int64_t clickCount = 0; // saturates at the 64-bit limit
    double startedAt;

    void click(PetClick kind, double t);
    // A scroll event worth `ticks` ticks; below 1 nothing happens at all.
    void scroll(std::int64_t ticks, double t);
    void pat(double t);
    PetMood mood(double t) const;
    // The earliest time after t at which mood() may give another answer with no new event; none
    // when it never will (idle with no dozing).
    std::optional<double> nextChange(double t) const;

private:
    double idleSince() const { return lastActivity.value_or(startedAt); }
};

// A point or a direction in points.
struct PetVector {
    double x = 0;
    double y = 0;
    bool operator==(const PetVector&) const = default;
};

namespace PetGaze {
// The eye offset towards `target` from `eye`, its length from 0 to 1: 1 when the target is at
// least `reach` away (a reach below 1 counts as 1), zero when it is within half a point.
PetVector offset(PetVector eye, PetVector target, double reach);
// Steps of 0.05, halves away from zero, with y turned to point down (the result for a view whose
// y grows downwards from an offset whose y grows upwards, or the other way round).
PetVector quantizedFlipped(PetVector offset);
} // namespace PetGaze

} // namespace tocka
