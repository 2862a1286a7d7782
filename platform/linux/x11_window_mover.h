#pragma once
// Moving other programs' windows through the window manager's EWMH interface, on a private X
// connection: the focused window is _NET_ACTIVE_WINDOW (not the desktop or a dock), the window
// under a point the topmost of _NET_CLIENT_LIST_STACKING holding it, a frame the client's
// geometry plus _NET_FRAME_EXTENTS, a move one _NET_MOVERESIZE_WINDOW after the maximised and
// full-screen states are dropped. Monitors come from RandR (primary first), the free part of
// each from the docks' _NET_WM_STRUT_PARTIAL (or _NET_WM_STRUT) bands.

#include <array>
#include <memory>

#include <QString>

#include "platform/ports/window_mover.h"

namespace tocka {

class X11Connection;

class X11WindowMover final : public WindowMover {
public:
    // `displayName` empty: $DISPLAY. The connection opens on first use.
    explicit X11WindowMover(QString displayName = {});
    ~X11WindowMover() override;

    Availability available() override;
    std::optional<MovableWindow> focusedWindow() override;
    std::optional<MovableWindow> windowAt(QPoint point) override;
    std::optional<QRect> frame(MovableWindow window) override;
    WindowSizeRules sizeRules(MovableWindow window) override;
    qint64 pid(MovableWindow window) override;
    void setFrame(MovableWindow window, const QRect& frame) override;
    QList<MoverMonitor> monitors() override;
    void bell() override;

private:
    X11Connection* x();
    bool isDockOrDesktop(MovableWindow window);
    bool isHidden(MovableWindow window);
    void sendToRoot(MovableWindow window, const char* type, const std::array<quint32, 5>& data);

    const QString displayName_;
    std::unique_ptr<X11Connection> x_;
    bool openFailed_ = false;
    QString openError_;
};

namespace x11 {
// The part of `monitor` left by reserved bands: each band (in root coordinates) that overlaps
// the monitor cuts it from the side it lies on. The monitor itself when nothing is left.
struct StrutBand {
    enum class Side { left, right, top, bottom } side;
    QRect rect;
};
QRect visibleFrameOf(const QRect& monitor, const QList<StrutBand>& bands);
// The bands of one _NET_WM_STRUT_PARTIAL (12 values) or _NET_WM_STRUT (4 values) on a root of
// `rootSize`.
QList<StrutBand> strutBands(const std::vector<uint32_t>& values, QSize rootSize);
// A frame kept to what X can carry: at least 1x1, coordinates and sizes within 32767.
QRect boundedFrame(const QRect& frame);
} // namespace x11

} // namespace tocka
