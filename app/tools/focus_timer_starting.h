#pragma once
// What a tool offers that can start a focus countdown (the notch panel's focus button uses it).

namespace tocka {

class FocusTimerStarting {
public:
    virtual ~FocusTimerStarting() = default;
    // Starts a countdown of `minutes` now, closing a running one first.
    virtual void startSession(int minutes) = 0;
};

} // namespace tocka
