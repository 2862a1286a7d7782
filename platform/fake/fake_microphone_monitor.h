#pragma once
// MicrophoneMonitor for tests and headless runs: tests set the answer and count the readings.

#include "platform/ports/microphone_monitor.h"

namespace tocka {

class FakeMicrophoneMonitor final : public MicrophoneMonitor {
public:
    Availability available() const override { return availability_; }
    bool defaultMicrophoneInUse() override {
        ++readCount_;
        return inUse_;
    }

    void setAvailability(Availability a) { availability_ = std::move(a); }
    void setInUse(bool inUse) { inUse_ = inUse; }
    int readCount() const { return readCount_; }

private:
    Availability availability_;
    bool inUse_ = false;
    int readCount_ = 0;
};

} // namespace tocka
