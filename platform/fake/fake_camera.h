#pragma once
// Camera for tests: delivers the frames a test hands it, on the caller's thread.

#include <functional>

#include "platform/ports/camera.h"

namespace tocka {

class FakeCamera final : public Camera {
public:
    ~FakeCamera() override {
        if (onDestroyed) onDestroyed(*this);
    }
    // Called as the camera is destroyed (its owner let go of it), to see its last state.
    std::function<void(const FakeCamera&)> onDestroyed;

    bool start(FrameHandler onFrame) override {
        if (handler_ || !available_) return false;
        handler_ = std::move(onFrame);
        ++starts_;
        return true;
    }
    void stop() override {
        if (onStop) onStop();
        if (handler_) ++stops_;
        handler_ = nullptr;
    }
    // Runs at the start of stop(), on the stopping thread: a device that takes its time.
    std::function<void()> onStop;
    bool running() const override { return static_cast<bool>(handler_); }

    // Whether start() finds a device.
    void setAvailable(bool available) { available_ = available; }
    // Hands `frame` to the running handler; nothing when stopped.
    void deliver(const QImage& frame) {
        if (handler_) handler_(frame);
    }
    int starts() const { return starts_; }
    int stops() const { return stops_; }

private:
    FrameHandler handler_;
    bool available_ = true;
    int starts_ = 0;
    int stops_ = 0;
};

} // namespace tocka
