/*
 * Keeps one handler slot per source in state that the capture and its streams share. start() fills
 * a slot, push() calls it on the pushing thread, and stopping or destroying the stream empties it.
 * One mutex guards both slots.
 */
#pragma once
// AudioCapture for tests and headless runs: the test says whether there is a microphone and
// pushes blocks into the running streams (on its own thread).

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ports/audio_capture.h"

namespace tocka {

class FakeAudioCapture final : public AudioCapture {
public:
    Availability microphone() override { return microphone_; }

    StartResult start(AudioCaptureSource source, BlockHandler onBlock) override {
        // Only the microphone can be refused: the caller gets a null stream and the reason, and
        // the slot stays as it was.
        if (source == AudioCaptureSource::microphone && !microphone_) return {nullptr, microphone_.reason};
        std::lock_guard guard(shared_->lock);
        shared_->handlers[index(source)] = std::move(onBlock);
        return {std::make_unique<Stream>(shared_, source), {}};
    }

    void setMicrophone(Availability a) { microphone_ = std::move(a); }
    bool running(AudioCaptureSource source) const {
        std::lock_guard guard(shared_->lock);
        return bool(shared_->handlers[index(source)]);
    }
    // Interleaved stereo frames heard at `time`; false when that source is not being recorded.
    bool push(AudioCaptureSource source, const std::vector<float>& interleaved, double time) {
        std::lock_guard guard(shared_->lock);
        const BlockHandler& handler = shared_->handlers[index(source)];
        if (!handler) return false;
        // Runs with the lock held, so a stop() on another thread returns only after this block is
        // done. The handler must not call start(), stop(), running() or push() here, since the
        // mutex is not recursive. The division drops an incomplete frame: 7 stereo floats give 3
        // frames.
        handler(AudioBlockView{interleaved.data(), int(interleaved.size() / kChannels), time});
        return true;
    }

private:
    static std::size_t index(AudioCaptureSource s) { return s == AudioCaptureSource::microphone ? 1 : 0; }
    struct Shared {
        mutable std::mutex lock;
        std::array<BlockHandler, 2> handlers;
    };
    class Stream final : public AudioCaptureStream {
    public:
        Stream(std::shared_ptr<Shared> shared, AudioCaptureSource source) : shared_(std::move(shared)), source_(source) {}
        ~Stream() override { stop(); }
        void stop() override {
            std::lock_guard guard(shared_->lock);
            shared_->handlers[index(source_)] = nullptr;
        }

    private:
        std::shared_ptr<Shared> shared_;
        AudioCaptureSource source_;
    };

    Availability microphone_ = Availability::no(QStringLiteral("No microphone"));
    // Shared ownership lets a stream that outlives the capture still clear its slot.
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace tocka
