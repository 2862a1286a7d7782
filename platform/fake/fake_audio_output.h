#pragma once
// AudioOutput for tests and headless runs: no device; tests pull rendered samples and make the
// device go away.

#include <atomic>
#include <vector>

#include "platform/ports/audio_output.h"

namespace tocka {

class FakeAudioOutput final : public AudioOutput {
    Q_OBJECT
public:
    using AudioOutput::AudioOutput;

    Availability available() const override { return availability_; }
    AudioOpenResult open(int bufferFrames, Render render) override;
    void close() override;
    bool isOpen() const override { return open_; }
    void setActive(bool active) override {
        active_ = active;
        if (!active) extraBuffer_ = 0;
    }
    void setExtraBuffer(int frames) override { extraBuffer_ = frames; }
    void setLongBufferAllowed(bool allowed) override { longBufferAllowed_ = allowed; }
    void remix(StepBack stepBack, RemixFrom from) override {
        from_ = from;
        stepBack_ = std::move(stepBack);
        ++remixCount_;
    }

    void setAvailability(Availability a) { availability_ = std::move(a); }
    // While set, open() fails with this error text.
    void setOpenError(const QString& error) { openError_ = error; }
    int openCount() const { return openCount_; }
    int closeCount() const { return closeCount_; }
    int bufferFrames() const { return bufferFrames_; }
    // What the engine last said through setActive (true again at every open).
    bool active() const { return active_; }
    // The extra buffer last asked for (0 again once told inactive).
    int extraBuffer() const { return extraBuffer_; }
    // What the engine last said through setLongBufferAllowed.
    bool longBufferAllowed() const { return longBufferAllowed_; }
    // How often a remix was asked for.
    int remixCount() const { return remixCount_; }
    // Where the last remix asked to start.
    RemixFrom remixFrom() const { return from_; }
    // As a device with a long buffer does on a remix: takes back up to `frames` of what was
    // pulled (the render steps back), so the next pull gives them again. Returns how many.
    int takeBack(int frames) { return open_ && stepBack_ ? stepBack_(frames) : 0; }
    // Pulls `frames` frames from the render callback, as the device would (interleaved stereo).
    // Empty when not open.
    std::vector<float> pull(int frames);
    // The device disappears: the stream closes and deviceLost() is emitted.
    void loseDevice();

private:
    Availability availability_;
    QString openError_;
    // The engine's thread opens, closes and renders while the test's thread looks.
    std::atomic<bool> open_{false};
    std::atomic<bool> active_{false};
    std::atomic<int> extraBuffer_{0};
    std::atomic<bool> longBufferAllowed_{true};
    Render render_;
    StepBack stepBack_;
    std::atomic<int> remixCount_{0};
    std::atomic<RemixFrom> from_{RemixFrom::aheadOfWhatPlays};
    std::atomic<int> openCount_{0};
    std::atomic<int> closeCount_{0};
    std::atomic<int> bufferFrames_{0};
};

} // namespace tocka
