/*
 * Holds the built-in keyboards and finds one by id. The list is built from one literal voice per
 * keyboard, and fromKeyVoice expands each into four voices by scaling. A lookup goes through
 * profile() to pick the keyboard and then voice() to pick the sound for the kind of key. Both
 * return references into the one shared list, which is constant once built, so callers can keep
 * them without copying.
 */
#include "core/keyboard_sounds/keyboard_profile.h"

#include <utility>

namespace tocka {

// The strings and the voice are taken by value and moved into the profile, so a caller passing
// temporaries pays for no extra copy of them.
KeyboardProfile KeyboardProfile::fromKeyVoice(std::string id, std::string name, std::string blurb,
                                              KeyVoice key) {
    KeyboardProfile p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.blurb = std::move(blurb);
    // Each variant scales the ordinary key, not another variant, so the factors do not compound.
    // For soft-tactile, Space gets a click at 2600 × 0.72 = 1872 Hz, a duration of 0.09 × 1.5 =
    // 0.135 s and a level of 0.8 × 1.05 = 0.84.
    p.space = key.scaled(0.72, 1.5, 1.05, 1.3);
    p.enter = key.scaled(0.84, 1.25, 1.1, 1.2);
    p.delete_ = key.scaled(1.1, 0.85, 0.95, 1);
    // Moved last: the three calls above still read key, and the move may leave its modes empty.
    p.key = std::move(key);
    return p;
}

// The reference points into this profile, so it must not outlive it.
const KeyVoice& KeyboardProfile::voice(KeySoundKind kind) const {
    switch (kind) {
    case KeySoundKind::space: return space;
    case KeySoundKind::enter: return enter;
    case KeySoundKind::delete_: return delete_;
    // Leaves the switch for the return below, which also catches a value outside the four kinds.
    case KeySoundKind::key: break;
    }
    return key;
}

namespace KeyboardProfiles {

namespace {

// The order matters beyond display: the first entry is what profile() falls back to, so it has to
// stay the one defaultID names.
std::vector<KeyboardProfile> builtIn() {
    using Mode = KeyVoice::Mode;
    std::vector<KeyboardProfile> profiles;
    profiles.reserve(6);

    // A quiet, rounded bump with a soft body.
    profiles.push_back(KeyboardProfile::fromKeyVoice(
        "soft-tactile", "Soft Tactile", "A quiet, rounded bump. Easy to type on all day.",
        KeyVoice{.duration = 0.09, .clickFreq = 2600, .clickQ = 1.1, .clickDecay = 0.006, .clickGain = 0.7,
                 .toneFreq = 420, .toneEnd = 300, .toneDecay = 0.018, .toneGain = 0.35,
                 .modes = {Mode{780, 7, 0.6}, Mode{1450, 9, 0.35}},
                 .bodyMix = 0.55, .bottomDelay = 0.012, .bottomGain = 0.45, .brightness = 6500, .level = 0.8}));

    // A bright, narrow click over a high, fast tone.
    profiles.push_back(KeyboardProfile::fromKeyVoice(
        "clicky-blue", "Clicky Blue", "A sharp click jacket on every press. Loud and proud.",
        KeyVoice{.duration = 0.1, .clickFreq = 4800, .clickQ = 2.4, .clickDecay = 0.004, .clickGain = 1.0,
                 .toneFreq = 3200, .toneEnd = 2600, .toneDecay = 0.006, .toneGain = 0.5,
                 .modes = {Mode{1900, 12, 0.5}, Mode{3600, 14, 0.4}},
                 .bodyMix = 0.45, .bottomDelay = 0.016, .bottomGain = 0.6, .brightness = 12000, .level = 0.9}));

    // Low and dark: most of the sound is the case resonating.
    profiles.push_back(KeyboardProfile::fromKeyVoice(
        "thock", "Deep Thock", "Lubed linears in a heavy case. A low, satisfying thock.",
        KeyVoice{.duration = 0.12, .clickFreq = 1300, .clickQ = 0.9, .clickDecay = 0.007, .clickGain = 0.6,
                 .toneFreq = 260, .toneEnd = 170, .toneDecay = 0.03, .toneGain = 0.6,
                 .modes = {Mode{380, 6, 0.8}, Mode{720, 8, 0.45}, Mode{1250, 9, 0.2}},
                 .bodyMix = 0.7, .bottomDelay = 0.008, .bottomGain = 0.7, .brightness = 3800, .level = 0.9}));

    // Narrow, long-ringing modes for the metal frame; a late, heavy strike.
    profiles.push_back(KeyboardProfile::fromKeyVoice(
        "typewriter", "Typewriter", "A typebar striking the platen, with a little ring.",
        KeyVoice{.duration = 0.16, .clickFreq = 3400, .clickQ = 1.6, .clickDecay = 0.005, .clickGain = 0.9,
                 .toneFreq = 1800, .toneEnd = 1750, .toneDecay = 0.05, .toneGain = 0.22,
                 .modes = {Mode{1100, 18, 0.5}, Mode{2350, 24, 0.35}, Mode{4100, 20, 0.2}},
                 .bodyMix = 0.6, .bottomDelay = 0.022, .bottomGain = 0.8, .brightness = 9000, .level = 0.9}));

    // Short and shallow: a quick tick and almost no body.
    profiles.push_back(KeyboardProfile::fromKeyVoice(
        "laptop", "Laptop", "Short, shallow scissor keys. Barely there.",
        KeyVoice{.duration = 0.05, .clickFreq = 5200, .clickQ = 1.4, .clickDecay = 0.0025, .clickGain = 0.8,
                 .toneFreq = 900, .toneEnd = 700, .toneDecay = 0.006, .toneGain = 0.2,
                 .modes = {Mode{2100, 6, 0.35}},
                 .bodyMix = 0.35, .bottomDelay = 0.005, .bottomGain = 0.3, .brightness = 10000, .level = 0.7}));

    // The only rising tone, and no bottom-out: a rubber dome's pop.
    profiles.push_back(KeyboardProfile::fromKeyVoice(
        "bubble", "Bubble", "Rubber domes that pop like tiny bubbles.",
        KeyVoice{.duration = 0.08, .clickFreq = 1800, .clickQ = 1.2, .clickDecay = 0.004, .clickGain = 0.4,
                 .toneFreq = 700, .toneEnd = 1300, .toneDecay = 0.02, .toneGain = 0.7,
                 .modes = {Mode{1000, 5, 0.4}},
                 .bodyMix = 0.4, .bottomDelay = 0, .bottomGain = 0, .brightness = 7000, .level = 0.8}));

    return profiles;
}

} // namespace

// The function-local static is filled by the first call; later calls return the same vector.
const std::vector<KeyboardProfile>& all() {
    static const std::vector<KeyboardProfile> profiles = builtIn();
    return profiles;
}

// A linear scan is enough for so short a list.
const KeyboardProfile& profile(std::string_view id) {
    const auto& profiles = all();
    for (const auto& p : profiles)
        if (p.id == id) return p;
    // front() needs a non-empty list, which builtIn() guarantees.
    return profiles.front();
}

} // namespace KeyboardProfiles

} // namespace tocka
