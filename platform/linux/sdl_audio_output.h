#pragma once
// The sound output device through SDL2 audio: the default output device, float 48000 Hz stereo,
// SDL converting to whatever the device really takes. The device may hand out a larger buffer
// than asked for; that one is used.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/ports/audio_output.h"

union SDL_Event;

namespace tocka {

class SdlAudioOutput final : public AudioOutput {
    Q_OBJECT
public:
    // Lives on the application's main thread (where deviceLost() is emitted), whichever thread
    // creates it.
    explicit SdlAudioOutput(QObject* parent = nullptr);
    ~SdlAudioOutput() override;

    Availability available() const override;
    AudioOpenResult open(int bufferFrames, Render render) override;
    void close() override;
    bool isOpen() const override;

    // The buffer size the device granted at the last open (0 when never opened).
    int grantedBufferFrames() const { return granted_.load(); }

private:
    static void fill(void* self, std::uint8_t* stream, int bytes);
    static int watchEvents(void* self, SDL_Event* event);
    bool ensureInitialised(QString* error);
    void closeLocked();
    void handleLoss(std::uint64_t generation);

    mutable std::mutex lock_; // open/close/isOpen callers; never taken by the audio thread
    bool initialised_ = false;
    Render render_;
    std::atomic<std::uint32_t> device_{0};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> granted_{0};
};

} // namespace tocka
