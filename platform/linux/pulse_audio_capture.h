#pragma once
// Audio capture through the sound server (PulseAudio, or PipeWire's pulse service): a record
// stream on the default output's monitor (system audio) or the default source (microphone), on a
// libpulse threaded main loop of its own per stream.

#include "platform/ports/audio_capture.h"

namespace tocka {

class PulseAudioCapture final : public AudioCapture {
public:
    // How long a start waits for the server before it gives up.
    static constexpr int kConnectDeadlineMs = 3000;
    // Blocks of about this length arrive from the server.
    static constexpr int kFragmentMs = 20;

    Availability microphone() override;
    StartResult start(AudioCaptureSource source, BlockHandler onBlock) override;
};

} // namespace tocka
