/*
 * Derives one voice from another by scaling a full copy, so fields not named here carry over.
 */
#include "core/keyboard_sounds/key_voice.h"

#include <algorithm>

namespace tocka {

KeyVoice KeyVoice::scaled(double pitch, double time, double levelFactor, double bottom) const {
    KeyVoice v = *this;
    v.duration = duration * time;
    v.clickDecay = clickDecay * time;
    v.toneDecay = toneDecay * time;
    v.bottomDelay = bottomDelay * time;
    v.clickFreq = clickFreq * pitch;
    v.toneFreq = toneFreq * pitch;
    v.toneEnd = toneEnd * pitch;
    for (Mode& m : v.modes) m.freq *= pitch;
    v.brightness = brightness * pitch;
    v.bottomGain = bottomGain * bottom;
    // Only the upper end is limited: 0.9 times 1.2 gives 1.08 and is stored as 1.
    v.level = std::min(level * levelFactor, 1.0);
    return v;
}

} // namespace tocka
