#pragma once
// Whether the default microphone is being recorded from, by any program.

#include "platform/ports/availability.h"

namespace tocka {

class MicrophoneMonitor {
public:
    virtual ~MicrophoneMonitor() = default;

    // Whether there is a default microphone to record from at all.
    virtual Availability available() const = 0;
    // A fresh reading: some program records from the default input now. False when there is
    // no default input or the sound server cannot be asked. Main thread; returns promptly.
    virtual bool defaultMicrophoneInUse() = 0;
};

} // namespace tocka
