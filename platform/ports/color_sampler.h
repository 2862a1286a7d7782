#pragma once
// Picking one pixel of the screen. A pick session holds the pointer and the keyboard: while it
// runs the pointer's moves are reported (so a loupe can follow it), a click of the first button
// picks the pixel under the pointer and ends the session, Escape or another button ends it with
// nothing picked. Pixels are read as displayed, in device pixels of the desktop (origin at its
// top-left corner); the screen has no colour management here, so a pixel's value is taken as
// sRGB.
//
// A session does not start while another program holds the pointer or the keyboard; begin()
// then says so and nothing is held. Main thread; the signals arrive there too.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

namespace tocka {

class ColorSampler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ColorSampler() override = default;

    // Starts a session: grabs the pointer and the keyboard. Empty on success; otherwise the reason
    // in plain words, ready to show, and no session runs. Does nothing (and succeeds) while a
    // session already runs.
    virtual QString begin() = 0;
    // Ends a running session without a pick (cancelled() follows); nothing when none runs.
    virtual void cancel() = 0;
    virtual bool active() const = 0;

    // The pixels of `area` as displayed now, QImage::Format_RGB32, `area`'s size. Parts of the
    // area beyond the desktop are black. A null image when the screen cannot be read.
    virtual QImage read(const QRect& area) = 0;

signals:
    // The pointer moved to `position` (device pixels) during a session; also sent once when a
    // session starts.
    void moved(QPoint position);
    // The session ended with the pixel at `position` (device pixels), colour opaque sRGB.
    void picked(QColor color, QPoint position);
    // The session ended without a pick (Escape, another button, cancel(), the server gone).
    void cancelled();
};

} // namespace tocka
