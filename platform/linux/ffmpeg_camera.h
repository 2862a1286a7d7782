#pragma once
// Camera over FFmpeg's capture devices: by default the first V4L2 device that captures video
// (/dev/video0, /dev/video1, ... in number order). The device is opened, read and decoded on a
// thread of its own, "com.tocka.camera"; each frame is converted to RGB32 there and handed to
// the frame handler. stop() interrupts a blocking read, joins the thread and closes the device.

#include <atomic>
#include <optional>
#include <thread>

#include <QString>

#include "platform/ports/camera.h"

namespace tocka {

class FFmpegCamera final : public Camera {
public:
    // The thread's name (the kernel keeps its first 15 characters).
    static constexpr const char* kThreadName = "com.tocka.camera";

    // The first V4L2 capture device; none when there is none.
    static std::optional<CameraSource> firstVideoDevice();

    // An FFmpeg filter graph in this environment variable ("testsrc=size=320x240:rate=30")
    // stands in for the camera, for sessions without a video device (the end-to-end tests).
    static constexpr const char* kPatternVariable = "TOCKA_CAMERA_PATTERN";
    // The stand-in pattern as a "lavfi" source; none when the variable is unset or empty.
    static std::optional<CameraSource> patternFromEnvironment();

    // With no source, the stand-in pattern or else the first V4L2 capture device at each start().
    explicit FFmpegCamera(std::optional<CameraSource> source = std::nullopt);
    ~FFmpegCamera() override;

    bool start(FrameHandler onFrame) override;
    void stop() override;
    bool running() const override { return thread_.joinable(); }

    // Frames delivered since the last start (for tests and diagnostics).
    int framesDelivered() const { return frames_.load(); }

private:
    void run(CameraSource source, FrameHandler onFrame);

    std::optional<CameraSource> source_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> frames_{0};
};

} // namespace tocka
