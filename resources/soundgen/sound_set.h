#pragma once
// The app's sound set: families, scroll styles and every sound with its rendered variants.

#include <string>
#include <vector>

#include "dsp.h"

namespace soundgen {

struct RenderedVariant {
    std::string name;     // "down", "up", "double", "hold", "scroll", "loop"
    std::string file;     // relative to the Sounds folder: "snap/flint-down.wav"
    Buffer samples;       // finished, at kRate, within -1..1
};

struct RenderedSound {
    std::string id;       // "family/name"
    std::string kind;     // "click", "drag", "scroll", "fx"
    std::string family;
    std::string name;
    std::string description;
    double variation = 0;
    std::vector<RenderedVariant> variants;
};

struct FamilyInfo {
    std::string id, name, blurb;
};

struct ScrollStyleInfo {
    std::string id, name, description;
};

struct SoundSet {
    int version = 1;
    std::string defaultSound;
    std::string holdFx;
    std::vector<FamilyInfo> families;
    std::vector<ScrollStyleInfo> scrollStyles;
    std::vector<RenderedSound> sounds;
};

// Renders the whole set. Deterministic: every variant draws from a seed made of its own id.
SoundSet renderSoundSet();

} // namespace soundgen
