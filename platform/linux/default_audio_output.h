#pragma once
// The app's sound output: the sound server's stream (libpulse) where a server answers, else SDL2
// audio straight on the device. The choice is made at every open, so a server that comes or goes
// is followed; falling back is logged once per change.

#include <atomic>
#include <memory>

#include "platform/ports/audio_output.h"

namespace tocka {

class DefaultAudioOutput final : public AudioOutput {
    Q_OBJECT
public:
    // `server` and `fallback` are tried in that order; the defaults are the libpulse and the
    // SDL2 outputs.
    explicit DefaultAudioOutput(std::unique_ptr<AudioOutput> server = {}, std::unique_ptr<AudioOutput> fallback = {},
                                QObject* parent = nullptr);
    ~DefaultAudioOutput() override;

    Availability available() const override;
    AudioOpenResult open(int bufferFrames, Render render) override;
    void close() override;
    bool isOpen() const override;
    void setActive(bool active) override;
    void setExtraBuffer(int frames) override;
    void setLongBufferAllowed(bool allowed) override;
    void remix(StepBack stepBack, RemixFrom from) override;

    // Whether the last successful open went to the fallback.
    bool usingFallback() const { return current_.load() == fallback_.get(); }

private:
    std::unique_ptr<AudioOutput> server_;
    std::unique_ptr<AudioOutput> fallback_;
    std::atomic<AudioOutput*> current_{nullptr}; // the one opened last; only its losses count
    bool loggedFallback_ = false;
};

} // namespace tocka
