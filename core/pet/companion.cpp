/*
 * Fixed wording and drawing data chosen by companion, plus the short texts made from live numbers.
 * The first group are switches over the enum that return literals or small values and keep no
 * state; a caller passes the companion, and for bubble lines also the moment and two counts. The
 * CompanionReadout methods format the struct's own fields and bring out-of-range numbers into a
 * displayable range first.
 */
#include "core/pet/companion.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tocka::CompanionTexts {

std::string_view displayName(Companion c) {
    switch (c) {
    case Companion::zib: return "Zib";
    case Companion::rill: return "Rill";
    case Companion::thock: return "Thock";
    case Companion::spool: return "Spool";
    case Companion::dial: return "Dial";
    }
    // Reached only by a value outside the enum, since the five cases return. It falls back to the
    // first companion's name, while blurb and skill fall back to empty text.
    return "Zib";
}

// The views returned here point at string literals, which live as long as the program, so a caller
// may keep them.
std::string_view blurb(Companion c) {
    switch (c) {
    case Companion::zib: return "A cursor who grew feet. Hops on every click.";
    case Companion::rill: return "A ripple who keeps your streak.";
    case Companion::thock: return "A keycap who counts today\u2019s clicks.";
    case Companion::spool: return "A tape reel who times your recordings.";
    case Companion::dial: return "A knob who shows how loud you are.";
    }
    return {};
}

CompanionSkill skill(Companion c) {
    switch (c) {
    case Companion::zib:
        return {"Reaction", "Hops on clicks, is surprised by right-clicks, gets dizzy on long scrolls, celebrates every "
                            "1,000th click and loves a pat."};
    case Companion::rill:
        return {"Streaks", "Wears your day streak as a badge and glows a little brighter the longer it runs. Rings "
                           "breathe while you work."};
    case Companion::thock:
        return {"Today\u2019s count", "The legend on the cap is today\u2019s click count, kept on this computer. The cap "
                                      "presses down with every click."};
    case Companion::spool:
        return {"Recording timer", "Reels turn while you record and the elapsed time sits underneath, so you never "
                                   "guess how long a take has been."};
    case Companion::dial:
        return {"Volume", "The pointer shows the press volume. When tocka is switched off, Dial zips its mouth and goes "
                          "grey."};
    }
    return {};
}

// An empty optional means the companion stays silent, which differs from an empty line. The two
// numbers are read just by the lines that print them: a count of 3000 gives zib "3000 clicks. My
// feet are tired.", while rill's line for the same moment is fixed text.
std::optional<std::string> lines(Companion c, CompanionMoment moment, std::int64_t streakDays, std::int64_t count) {
    using M = CompanionMoment;
    // Plain digits with no thousands separator, so 1000 reads "1000".
    const auto number = [](std::int64_t n) { return std::to_string(n); };
    switch (c) {
    case Companion::zib:
        switch (moment) {
        case M::welcome: return "Hi. I hop when you click. Try it.";
        case M::firstRecording: return "Recording. Your clicks are in the video, promise.";
        case M::thousandClicks: return number(count) + " clicks. My feet are tired.";
        case M::dozingOff: return "Zzz. Wake me with a click.";
        case M::dizzy: return "Whoa. Slower scrolling, please.";
        case M::longStreak: return std::nullopt;
        }
        // The switch above names the six moments and returns from each, so this break serves only
        // a value outside the enum and leads to the final nullopt.
        break;
    case Companion::rill:
        switch (moment) {
        case M::welcome: return "I keep your streak. Click once a day and it lives.";
        case M::firstRecording: return std::nullopt;
        case M::thousandClicks: return "A thousand. I felt every one.";
        case M::dozingOff: return "Still here. Just quieter.";
        case M::dizzy: return std::nullopt;
        case M::longStreak: return number(streakDays) + " days in a row. That is a habit now.";
        }
        break;
    case Companion::thock:
        switch (moment) {
        case M::welcome: return "Every click, counted. Starting now.";
        case M::firstRecording: return "Recording. I will keep counting.";
        case M::thousandClicks: return number(count) + " today. Nice rhythm.";
        case M::dozingOff: return "Pausing the count. Not resetting it.";
        case M::dizzy: return "That scroll did not count as a click. Sorry.";
        case M::longStreak: return std::nullopt;
        }
        break;
    case Companion::spool:
        switch (moment) {
        case M::welcome: return "Say the word and I start the clock.";
        case M::firstRecording: return "Rolling. Clicks and ripples are going into the file.";
        case M::dozingOff: return "Reels down. Back when you are.";
        // Spool has no line for thousandClicks, dizzy or longStreak. A moment added to the enum
        // would also land here and stay silent until it gets its own case.
        default: return std::nullopt;
        }
    case Companion::dial:
        switch (moment) {
        case M::welcome: return "I show how loud your clicks are. Turn me down any time.";
        case M::firstRecording: return "Recording. Your press volume is in the mix.";
        case M::dozingOff: return "Idling at zero.";
        case M::dizzy: return "Easy. I am a knob, not a wheel.";
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// The anchor scales with the drawn size: for a square 100 points wide, zib's eyes sit 46 points
// from the left and 43 from the top.
std::array<double, 2> eyeAnchor(Companion c) {
    switch (c) {
    case Companion::zib: return {0.46, 0.43};
    case Companion::rill: return {0.5, 0.5};
    case Companion::thock: return {0.48, 0.56};
    case Companion::spool: return {0.5, 0.47};
    case Companion::dial: return {0.5, 0.47};
    }
    return {0.5, 0.5};
}

} // namespace tocka::CompanionTexts

namespace tocka {

std::string CompanionReadout::recordingText() const {
    // Truncating first means the clock shows completed seconds: 59.9 stays "0:59" and does not
    // round up to a minute.
    double whole = std::trunc(recordingSeconds);
    // Written as a negated comparison because a NaN fails every ordering test; `whole <= 0` would
    // let it through to the integer cast.
    if (!(whole > 0)) whole = 0; // negative, NaN
    // Beyond the minutes an int can hold the clock stops there.
    constexpr double kMaxSeconds = static_cast<double>(std::numeric_limits<int>::max()) * 60.0;
    // The limit must come before the casts, as converting a double that does not fit the integer
    // type is undefined. At the limit the minutes are exactly 2147483647 and the seconds 0.
    if (whole > kMaxSeconds) whole = kMaxSeconds;
    const auto s = static_cast<std::int64_t>(whole);
    char text[32];
    // Minutes are not split into hours: 3661 seconds give 61 and 1, printed as "61:01". The
    // longest result, "2147483647:00", is 13 characters and fits the buffer.
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
    return text;
}

std::string CompanionReadout::clicksLegend() const {
    // 9999 still prints as itself; 10000 is the first count shown with the plus, which keeps the
    // legend to five characters at most.
    if (todayClicks >= 10000) return "9999+";
    return std::to_string(todayClicks < 0 ? 0 : todayClicks);
}

std::optional<std::string> CompanionReadout::streakBadge() const {
    // A streak of 0 or 1 day, or a negative one, gives no badge; 2 gives "2d".
    if (streakDays < 2) return std::nullopt;
    return std::to_string(streakDays) + "d";
}

} // namespace tocka
