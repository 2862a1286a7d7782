#pragma once
// PhoneticSpeller over libespeak-ng (Debian's 1.51) with its own data and the "en-us" voice:
// text to phonemes only, synchronous, no sound is made. The library is loaded at the first
// spelling, never at tocka's start, and kept; it holds one global state, so spellings are made
// one at a time for the whole process.

#include "platform/ports/phonetic_speller.h"

namespace tocka {

class EspeakSpeller final : public PhoneticSpeller {
public:
    std::optional<std::string> spell(const std::string& text) override;

    // The library or its data missing; empty when it works. Loads the library when it was not yet.
    std::string problem() override;
};

} // namespace tocka
