#pragma once
// The desktop pet as the click road and the app controller see it. The pet's window and its
// companions plug in here; until then every call is accepted and does nothing.

#include <optional>

#include "core/click/rhythm_shortcuts.h"
#include "core/foundation/clock.h"
#include "core/pet/companion.h"

namespace tocka {

struct Prefs;

// The pet's configuration, made from the pet preferences.
struct PetConfig {
    Companion companion = Companion::zib;
    bool chatty = false;
    double size = 96;                    // points: 72, 96 or 128 for small, medium, large
    bool eyesFollow = true;
    bool reacts = true;
    std::optional<TimeInterval> dozeAfter = 120; // none: never dozes
    bool alwaysOnTop = true;

    bool operator==(const PetConfig&) const = default;

    static PetConfig fromPrefs(const Prefs& prefs);
};

class PetWindowController {
public:
    // The one controller, created on first use.
    static PetWindowController& shared();

    // Main thread. A press while the program is enabled.
    void handleClick(MouseButton button);
    // Main thread. The ticks of a scroll event that produced some.
    void handleScroll(int ticks);
    void applyConfig(const PetConfig& config);
    void show();
    void hide();
};

} // namespace tocka
