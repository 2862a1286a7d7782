#pragma once
// "Microphone in use" from the sound server (PulseAudio, or PipeWire through its PulseAudio
// service): some other program records from the default source now, that is the default
// source has a recording stream (source output) that is not paused and does not belong to this
// process. The program's own recordings are left out here; the in-call rule weighs them itself.
//
// The server is asked on a libpulse threaded main loop of the monitor's own; callers wait for
// the answer at most kDeadlineMs. Without a server every answer is "not in use" and
// available() says why. A lost server is connected to again on the next question.

#include <condition_variable>
#include <mutex>

#include <QString>

#include "platform/ports/microphone_monitor.h"

struct pa_threaded_mainloop;
struct pa_context;

namespace tocka {

class PulseMicrophoneMonitor final : public MicrophoneMonitor {
public:
    static constexpr int kDeadlineMs = 300;

    PulseMicrophoneMonitor();
    ~PulseMicrophoneMonitor() override;
    PulseMicrophoneMonitor(const PulseMicrophoneMonitor&) = delete;
    PulseMicrophoneMonitor& operator=(const PulseMicrophoneMonitor&) = delete;

    Availability available() const override;
    bool defaultMicrophoneInUse() override;

    struct Reading {
        bool answered = false;       // the server answered in time
        bool haveMicrophone = false; // the default source exists and is not a monitor of an output
        bool inUse = false;
    };
    Reading read() const;

private:
    bool ensureConnected() const; // call with lock_ held
    void disconnect() const;      // call with lock_ held

    mutable std::mutex lock_; // one question at a time
    mutable pa_threaded_mainloop* loop_ = nullptr;
    mutable pa_context* context_ = nullptr;
};

} // namespace tocka
