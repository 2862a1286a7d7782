#pragma once
// Camera over FFmpeg's capture devices: by default the first V4L2 device that captures video
// (/dev/video0, /dev/video1, ... in number order). The device is opened, read and decoded on a
// thread of its own, "com.tocka.camera"; each frame is converted to RGB32 there and handed to
// the frame handler. start() answers once the device opened (or failed to, said in one log
// line); stop() interrupts a blocking read, joins the thread and closes the device.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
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

    // How long start() waits for a device to open; one that takes longer counts as not opened.
    static constexpr int kOpenDeadlineMs = 10'000;

    // With no source, the stand-in pattern or else the first V4L2 capture device at each start().
    explicit FFmpegCamera(std::optional<CameraSource> source = std::nullopt);
    ~FFmpegCamera() override;

    bool start(FrameHandler onFrame) override;
    void stop() override;
    bool running() const override { return thread_.joinable(); }

    // Frames delivered since the last start (for tests and diagnostics).
    int framesDelivered() const { return run_ ? run_->frames.load() : 0; }

private:
    // What one start's thread shares with the camera; the thread keeps it alive itself, so a
    // device that never answers can be left behind.
    struct Run {
        std::atomic<bool> stopping{false};
        std::atomic<int> frames{0};
        std::mutex lock;
        std::condition_variable answered;
        std::optional<bool> opened; // guarded by lock
    };
    static void run(std::shared_ptr<Run> state, CameraSource source, FrameHandler onFrame);

    std::optional<CameraSource> source_;
    std::thread thread_;
    std::shared_ptr<Run> run_;
};

} // namespace tocka
