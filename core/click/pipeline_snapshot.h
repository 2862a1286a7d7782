#pragma once
// What the click pipeline works from: an immutable view of the preferences and the current
// context (front app, quiet decision, screen layout, click shortcuts). Built whole by the app
// controller on every change and swapped into the pipeline as one value.

#include <optional>
#include <string>
#include <vector>

#include "core/click/quiet_rules.h"
#include "core/click/rhythm_shortcuts.h"
#include "core/click/ripple_look.h"
#include "core/sound/resolved_sounds.h"

namespace tocka {

// A position in global desktop coordinates, in points.
struct DesktopPoint {
    double x = 0;
    double y = 0;
    bool operator==(const DesktopPoint&) const = default;
};

// The defaults are the snapshot the pipeline holds until the first rebuild.
struct PipelineSnapshot {
    // The frontmost app, for the statistics.
    struct FrontApp {
        std::string id;   // app identity (desktop-file id or WM_CLASS)
        std::string name; // display name
        bool operator==(const FrontApp&) const = default;
    };

    bool enabled = true;                // false silences all but click-shortcut recognition
    ResolvedSounds sounds;              // all six files absent, variation 0.3
    double pressVolume = 0.8;           // press, double click; hold and drag scaled from it
    double releaseVolume = 0.5;
    double scrollVolume = 0.5;
    double variation = 0.6;             // the user's amount, times sounds.variation per sound
    bool stereoPan = true;
    bool rightClickSound = true;        // press and release sounds for every non-left button
    bool doubleFlourish = true;
    bool longPressFlourish = true;
    bool scrollMomentum = true;         // momentum-phase scroll events tick too
    double scrollPointsPerTick = 36;
    bool rippleEnabled = true;
    RippleSettings ripple = settings(RipplePreset::standard);
    OutputDecision decision;            // sound and ripple allowed
    double desktopMinX = 0;             // horizontal extent of the union of all screens
    double desktopMaxX = 1440;
    std::optional<FrontApp> frontApp;
    std::vector<RhythmShortcut> shortcuts;

    bool operator==(const PipelineSnapshot&) const = default;
};

} // namespace tocka
