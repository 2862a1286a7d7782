#pragma once
// Sound coming into the machine for the screen recorder: what the default output plays (its
// monitor, tocka's own sounds included) or the default microphone. Always 48 kHz stereo float.
//
// Block times are seconds of the monotonic clock (Clock::uptime) at which the block's first frame
// was heard, the server's latency taken off, so they line up with captured screen frames. A lost
// sound server gives no more blocks (the recording fills the gap with silence) and one log line;
// the stream does not end because of it.

#include <functional>
#include <memory>

#include <QString>

#include "platform/ports/availability.h"

namespace tocka {

// Interleaved stereo float frames, valid during the call only.
struct AudioBlockView {
    const float* samples = nullptr;
    int frames = 0;
    double time = 0;
};

class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
    // Waits until no handler runs any more.
    virtual void stop() = 0;
};

enum class AudioCaptureSource { systemAudio, microphone };

class AudioCapture {
public:
    static constexpr int kSampleRate = 48'000;
    static constexpr int kChannels = 2;

    // Called on the capture's own thread.
    using BlockHandler = std::function<void(const AudioBlockView& block)>;

    struct StartResult {
        std::unique_ptr<AudioCaptureStream> stream; // set on success
        QString error;                              // ready message otherwise
    };

    virtual ~AudioCapture() = default;

    // Whether there is a microphone to record from: "No microphone" when the server has no
    // default source, or only the monitor of an output.
    virtual Availability microphone() = 0;
    virtual StartResult start(AudioCaptureSource source, BlockHandler onBlock) = 0;
};

} // namespace tocka
