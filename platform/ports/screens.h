#pragma once
// The screens of the desktop.
//
// One rule for units: a screen's frame and work area are in Qt's logical points, the units
// windows place themselves in, with the screen's scale (device pixels per point) beside them.
// Whatever reads or names device pixels (a capture, the pointer tap's X coordinates) converts
// once, through pixelRect() and pointFromPixels().

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>

#include <utility>

namespace tocka {

struct ScreenInfo {
    ScreenInfo() = default;
    ScreenInfo(QString name, QRect frame, QRect workArea = {}, double scale = 1, bool builtIn = false)
        : name(std::move(name)), frame(frame), workArea(workArea), scale(scale > 0 ? scale : 1), builtIn(builtIn) {}

    QString name; // the output's name ("HDMI-1"), stable while it stays connected
    QRect frame;  // in logical points, origin at the top-left corner of the desktop
    // The part of the frame that panels and docks leave free (_NET_WORKAREA), in the same units;
    // empty when the desktop does not say, which means the whole frame.
    QRect workArea;
    // Device pixels per point. Qt keeps a screen's top-left corner where its device pixels put
    // it and scales everything on the screen from there.
    double scale = 1;
    // The output is a laptop's own panel (RandR ConnectorType "Panel", or an eDP, LVDS or DSI
    // output).
    bool builtIn = false;

    QRect visibleFrame() const { return workArea.isEmpty() ? frame : workArea; }

    // A rectangle on this screen, in points of the desktop, as device pixels of the desktop (X11's
    // root coordinates), its edges rounded to the nearest pixel.
    QRect pixelRect(const QRect& points) const;
    QRect pixelFrame() const { return pixelRect(frame); }
    // A point in device pixels of the desktop (as the pointer tap reports it) in points.
    QPointF pointFromPixels(QPointF pixels) const;

    bool operator==(const ScreenInfo&) const = default;
};

class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Screens() override = default;

    // The primary screen first, then the others. Empty when there is none.
    virtual QList<ScreenInfo> screens() const = 0;

signals:
    // A screen was added or removed, or one changed its size or place. Main thread.
    void changed();
};

} // namespace tocka
