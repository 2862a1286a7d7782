#pragma once
// WindowAX: the window operations of window snapping in the coordinates the snap geometry
// speaks. Window space has its origin at the top-left corner of the primary monitor, y downwards
// (the window manager's device pixels, shifted by the primary monitor's origin); screen space,
// where SnapMath plans, has its origin at the primary monitor's bottom-left corner, y upwards.
// The two convert with SnapMath::flip and mainDisplayHeight(). Main thread only.

#include <optional>
#include <vector>

#include <QPoint>

#include "core/snap/snap_math.h"
#include "platform/ports/window_mover.h"

namespace tocka {

class WindowAX {
public:
    explicit WindowAX(WindowMover& mover) : mover_(mover) {}

    // One snap, or one step of a drag: while a Pass lives, the monitors are read from the X
    // server once and that reading serves every conversion and plan of the pass (each reading
    // is two round trips, and a snap's wait is its round trips). Passes may nest.
    class Pass {
    public:
        explicit Pass(WindowAX& ax) : ax_(ax) { ++ax_.passes_; }
        ~Pass() {
            if (--ax_.passes_ == 0) ax_.passMonitors_.reset();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        WindowAX& ax_;
    };

    std::optional<MovableWindow> focusedWindow() { return mover_.focusedWindow(); }
    // The window under a point of window space.
    std::optional<MovableWindow> windowAt(SnapPoint point);
    // The window's frame in window space; none when it cannot be read.
    std::optional<SnapRect> frame(MovableWindow window);
    // Moves the window to a frame of window space (whole pixels, at least 1x1).
    void setFrame(MovableWindow window, const SnapRect& frame);
    WindowSizeRules sizeRules(MovableWindow window) { return mover_.sizeRules(window); }
    qint64 pid(MovableWindow window) { return mover_.pid(window); }
    // The monitors in screen space, primary first; a monitor whose free part is empty counts whole.
    std::vector<SnapScreen> snapScreens();
    // The primary monitor's height; 0 without monitors.
    double mainDisplayHeight();
    // A point of the desktop's device pixels in window space.
    SnapPoint fromDesktop(QPoint pixels);
    // A rectangle of screen space in the desktop's device pixels.
    QRect toDesktop(const SnapRect& screenRect);

    WindowMover& mover() { return mover_; }

private:
    QPoint primaryOrigin();
    QList<MoverMonitor> monitors();

    WindowMover& mover_;
    int passes_ = 0;
    std::optional<QList<MoverMonitor>> passMonitors_;
};

} // namespace tocka
