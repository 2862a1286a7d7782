#pragma once
// Pixels of the screen: one still of an area (screenshots, the colour picker, the magnifier) and
// a stream of frames of an area for the screen recorder. Everything is in device pixels of the
// desktop (origin at its top-left corner); the pointer is drawn into what is captured.
//
// The screenshot studio also reads one window alone: the desktop's windows are listed front to
// back, and a window's own pixels (decorations included, client-side shadows cut) are read
// where a compositor keeps them, so a window partly covered by another comes out whole.
//
// A stream delivers a frame only when something in its area changed or the pointer moved there,
// at most `fps` times a second, plus one frame at once when it starts, so a movie has a picture
// from its first moment. Frame times are seconds of the monotonic clock (Clock::uptime), the
// clock the sound engine's tap and the audio capture use too.

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

#include "core/screenshot/capture_window_list.h"
#include "platform/ports/availability.h"

namespace tocka {

// One captured frame, valid during the call that hands it over only (it may point straight into
// memory shared with the X server). 32-bit pixels in QImage::Format_RGB32 order (B, G, R, x in
// memory), the x byte undefined.
struct CaptureFrameView {
    const unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    double time = 0; // Clock::uptime when the frame was read
};

// A running stream; stopping it (or destroying it) waits until no handler runs any more.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    virtual void stop() = 0;
};

struct CaptureRequest {
    QRect area;     // device pixels of the desktop; must lie on the screen
    QString output; // the output (monitor) the area lies on, e.g. "HDMI-1"; empty: the whole desktop
    int fps = 30;
    bool showsCursor = true;
};

class ScreenCapture {
public:
    // Called on the stream's own thread.
    using FrameHandler = std::function<void(const CaptureFrameView& frame)>;
    // The stream stopped by itself (screen unplugged or resized, X server gone); called once, on
    // the stream's thread, with the reason in plain words. Never called after stop().
    using EndHandler = std::function<void(const QString& reason)>;

    struct StartResult {
        std::unique_ptr<CaptureStream> stream; // set on success
        QString error;                         // ready message otherwise
    };

    virtual ~ScreenCapture() = default;

    virtual Availability available() const = 0;
    // One still of `area` (device pixels of the desktop), the pointer drawn in when asked;
    // QImage::Format_RGB32. The error in plain words when it cannot be read.
    virtual std::variant<QImage, QString> grab(const QRect& area, bool showsCursor) = 0;
    // The desktop's top-level windows in stacking order, the frontmost first, with their frames
    // in device pixels of the desktop and what the window picker filters by. Empty when the
    // desktop does not list its windows.
    virtual std::vector<DesktopWindow> windows() = 0;
    // One window alone by its client id, its decorations included, without the pointer. Without
    // a compositor the covered parts show what covers them. The error in plain words ("That
    // window closed before it could be captured." when it is gone).
    virtual std::variant<QImage, QString> grabWindow(const DesktopWindow& window) = 0;
    // Starts a stream of `request.area`.
    virtual StartResult start(const CaptureRequest& request, FrameHandler onFrame, EndHandler onEnd) = 0;
};

} // namespace tocka
