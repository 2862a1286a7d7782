/*
 * Stands in for a device: open() stores the render callback, pull() runs it on the caller's thread
 * and close() drops it.
 */
#include "platform/fake/fake_audio_output.h"

namespace tocka {

AudioOpenResult FakeAudioOutput::open(int bufferFrames, Render render) {
    // Reopening counts as a close, even when the open then fails.
    if (open_) close();
    if (!openError_.isEmpty()) return AudioOpenResult::failed(openError_);
    render_ = std::move(render);
    bufferFrames_ = bufferFrames;
    open_ = true;
    active_ = true;
    ++openCount_;
    return AudioOpenResult::opened();
}

void FakeAudioOutput::close() {
    if (!open_) return;
    open_ = false;
    render_ = nullptr;
    stepBack_ = nullptr;
    ++closeCount_;
}

std::vector<float> FakeAudioOutput::pull(int frames) {
    if (!open_ || frames <= 0) return {};
    std::vector<float> out(static_cast<size_t>(frames) * kChannels, 0.0f);
    render_(out.data(), frames);
    return out;
}

void FakeAudioOutput::loseDevice() {
    if (!open_) return;
    // Closed first, so directly connected slots already see isOpen() false.
    close();
    emit deviceLost();
}

} // namespace tocka
