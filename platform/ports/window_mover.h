#pragma once
// Other programs' windows as the window manager keeps them: which one is focused, which one lies
// under a point, where each stands and how to move it, and the monitors with the part of each
// that docks and panels leave free. Everything is in device pixels of the desktop (X11's root
// coordinates, origin at the top-left corner of the root window, y downwards); a window's frame
// includes the decoration the window manager draws around it.
//
// Main thread only. A window that vanishes between two calls simply gives no answer.

#include <optional>

#include <QList>
#include <QPoint>
#include <QRect>

#include "core/snap/snap_math.h"
#include "platform/ports/availability.h"

namespace tocka {

using MovableWindow = quint32; // the client window's X id

struct MoverMonitor {
    QRect frame;
    // The frame less every dock's reserved band that overlaps it; the frame itself when the bands
    // would leave nothing.
    QRect visibleFrame;
    bool operator==(const MoverMonitor&) const = default;
};

class WindowMover {
public:
    virtual ~WindowMover() = default;

    // A window manager that moves windows on request (EWMH _NET_SUPPORTED with
    // _NET_MOVERESIZE_WINDOW); otherwise why not, in plain words.
    virtual Availability available() = 0;
    // The active window, unless it is the desktop or a dock; none without one.
    virtual std::optional<MovableWindow> focusedWindow() = 0;
    // The topmost managed window whose frame holds the point (stacking order); none.
    virtual std::optional<MovableWindow> windowAt(QPoint point) = 0;
    // The window's frame, decoration included; none when it cannot be read.
    virtual std::optional<QRect> frame(MovableWindow window) = 0;
    // The window's resize steps and size limits (ICCCM normal hints), frame-independent.
    virtual WindowSizeRules sizeRules(MovableWindow window) = 0;
    // The process that shows the window (_NET_WM_PID); 0 when unknown.
    virtual qint64 pid(MovableWindow window) = 0;
    // Takes the window out of maximised and full-screen states, then asks the window manager to
    // give its frame `frame`. The window manager may adjust (size steps, limits).
    virtual void setFrame(MovableWindow window, const QRect& frame) = 0;
    // The monitors, the primary one first; the whole screen as one when the server names none.
    virtual QList<MoverMonitor> monitors() = 0;
    // The alert sound (the X bell).
    virtual void bell() = 0;
};

} // namespace tocka
