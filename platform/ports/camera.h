#pragma once
// A live camera: frames from the desktop's first video capture device, decoded off the main
// thread. The source can also be any FFmpeg input (a test pattern, say), so the whole road from
// device to picture runs in tests without a camera.

#include <functional>

#include <QImage>
#include <QString>

namespace tocka {

// An FFmpeg input: a device format and what it opens ("v4l2" and "/dev/video0"; "lavfi" and
// "testsrc=size=320x240:rate=30").
struct CameraSource {
    QString format;
    QString url;

    bool operator==(const CameraSource&) const = default;
};

class Camera {
public:
    // Called on the camera's thread with each decoded frame (RGB32), never on the main thread.
    using FrameHandler = std::function<void(const QImage& frame)>;

    virtual ~Camera() = default;

    // Opens the source and delivers frames until stop(). Returns once the source opened: false
    // when already running, when there is no device, or when it could not be opened (said in one
    // log line); then no frame is ever delivered.
    virtual bool start(FrameHandler onFrame) = 0;
    // Stops delivering frames and closes the device; returns when no handler call is running or
    // will run, which may take as long as the device does. Safe when not started.
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

} // namespace tocka
