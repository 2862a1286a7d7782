#pragma once
// Screen capture on X11: MIT-SHM GetImage of the area straight into memory shared with the
// server, the pointer drawn in from XFixes' cursor image, and DAMAGE telling which parts of the
// screen changed, so an unchanged screen costs no reads at all. RandR tells when the output
// being recorded goes away or changes its size: the stream then ends.
//
// Each stream runs on its own thread with its own connection; stills use one connection per
// thread, kept for the thread's next still.

#include <memory>

#include <QString>

#include "platform/ports/screen_capture.h"

namespace tocka {

class XcbScreenCapture final : public ScreenCapture {
public:
    // `displayName` empty: $DISPLAY.
    explicit XcbScreenCapture(QString displayName = {});

    Availability available() const override;
    std::variant<QImage, QString> grab(const QRect& area, bool showsCursor) override;
    std::vector<DesktopWindow> windows() override;
    std::variant<QImage, QString> grabWindow(const DesktopWindow& window) override;
    StartResult start(const CaptureRequest& request, FrameHandler onFrame, EndHandler onEnd) override;

private:
    QString displayName_;
    std::shared_ptr<class AppIdentity> identity_; // names the windows' apps; made on first use
};

} // namespace tocka
