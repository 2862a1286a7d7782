#pragma once
// A floating overlay window made and driven on an X connection of its own, without the toolkit:
// for an overlay that a thread of its own writes and moves many times a second (the magnifier
// lens), so that neither the toolkit's event thread nor the main thread wakes for its moves.
//
// The window is what tocka's toolkit overlays are (click_through_overlay.h): the window manager
// leaves it alone (override-redirect), it is never focused, every click passes through it (an
// empty input shape), and it is out of the taskbar and pager; 32-bit ARGB, cleared to transparent
// when mapped, so a compositor blends it. Requests are queued on the connection until it is
// flushed; the connection must outlive the window. One thread at a time.

#include <memory>

#include <QRect>
#include <QString>

namespace tocka {

class X11Connection;

class X11OverlayWindow {
public:
    // An unmapped window at `pixels` (device pixels of the desktop) named `title`; none where the
    // server has no 32-bit TrueColor visual or no XFixes (no empty input shape), or refuses it.
    static std::unique_ptr<X11OverlayWindow> create(X11Connection& x, const QRect& pixels, const QString& title);
    ~X11OverlayWindow();
    X11OverlayWindow(const X11OverlayWindow&) = delete;
    X11OverlayWindow& operator=(const X11OverlayWindow&) = delete;

    quint32 id() const { return window_; }
    bool mapped() const { return mapped_; }
    const QRect& geometry() const { return geometry_; }

    // Moves (and sizes) the window; with `raise`, above its siblings too.
    void setGeometry(const QRect& pixels, bool raise = false);
    // Maps it above its siblings.
    void map();
    void unmap();

private:
    X11OverlayWindow(X11Connection& x, quint32 window, quint32 colormap, const QRect& geometry);

    X11Connection& x_;
    quint32 window_;
    quint32 colormap_;
    QRect geometry_;
    bool mapped_ = false;
};

} // namespace tocka
