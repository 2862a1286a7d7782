#pragma once
// Draws the click ripples on screen: one click-through window per screen, above other
// windows, kept across clicks and rebuilt whenever the screens change.
//
// With a compositing manager the windows are translucent, full-screen and stay mapped; they
// are cleared to fully transparent once the last ripple has ended. Without one, translucency
// is not possible: each window is then opaque, shaped (X Shape) to the pixels of the live
// ripples and unmapped while idle, so the ripples draw in solid colour and disappear as they
// fade below half their peak.
//
// A frame timer runs only while some ripple is alive. On translucent windows each ripple's
// frames are drawn once into a strip shared by every ripple of the same look (cached, within a
// budget) and copied from there; a frame updates only where ripples changed, and a frame in
// which none changed paints nothing. On X11 those frames are written straight into the window
// (one PutImage per changed rectangle, past Qt's repaint and backing store); the paint event
// still draws the same for exposes, and elsewhere (offscreen) everything goes through it.
// The frames keep to one grid of 1/60 s steps while any ripple lives: a new ripple joins the
// running frames (its first frame at most one step after the click) and on idle windows
// shows at once, starting the grid, so clicks add no paints between frames. Main thread only.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include "core/click/ripple_look.h"
#include "core/foundation/clock.h"
#include "platform/ports/screens.h"
#include "render/ripple/ripple_sprite.h"

class QWidget;

namespace tocka {

class RippleOverlayWindow;

class RippleOverlay : public QObject {
    Q_OBJECT
public:
    // The animation's frames while a ripple is alive: 60 a second, about 16 ms apart.
    static constexpr int kFramesPerSecond = 60;
    static constexpr int kFrameIntervalMs = 16;
    // How long a compositor check stays good before a new ripple on an idle overlay asks again.
    static constexpr double kCompositorRecheckSeconds = 2.0;

    // `compositorActive` answers whether translucent windows work; empty = ask the X server.
    explicit RippleOverlay(Screens& screens, const Clock& clock = Clock::system(),
                           std::function<bool()> compositorActive = {}, QObject* parent = nullptr);
    ~RippleOverlay() override;
    RippleOverlay(const RippleOverlay&) = delete;
    RippleOverlay& operator=(const RippleOverlay&) = delete;

    // Builds the windows and follows the screen changes. Called once, by the app controller;
    // before it, show() draws nothing.
    void start();

    // Draws one ripple (or, with `echo`, the release echo) of the button's colour centred on
    // (x, y), in desktop coordinates with the origin at the top-left of the desktop. Does
    // nothing without windows.
    void show(MouseButton button, const RippleSettings& settings, bool echo, double x, double y);

    // Moves the animation to the clock's time: repaints the live ripples, drops the ended ones
    // and stops the frame timer once none is left. The frame timer calls it; tests call it
    // with a manual clock.
    void advance();

    // The overlay windows in screen order, and the one of a screen (by its name), for tests.
    QList<QWidget*> windowList() const;
    QWidget* windowForScreen(const QString& screenName) const;
    // Ripples (and echoes) still animating, on all windows.
    int liveRipples() const;
    // Whether the frame timer runs.
    bool animating() const;
    // Milliseconds from the last frame (or click) to the next frame; -1 while idle. For tests.
    int nextFrameInMs() const { return frameTimer_.isActive() ? frameTimer_.interval() : -1; }
    // Whether the windows are translucent (a compositor runs) or shaped and opaque.
    bool translucent() const { return translucent_; }
    // The ripples' frame strips, for tests.
    const RippleSpriteCache& sprites() const { return sprites_; }

private:
    void rebuildWindows();
    bool probeCompositor();
    // Starts the frame timer for the next frame step after `now`.
    void scheduleFrame(double now);

    Screens& screens_;
    const Clock& clock_;
    std::function<bool()> compositorActive_;
    // The overlay window of each screen, in screen order, under the screen's name.
    std::vector<std::pair<QString, std::unique_ptr<RippleOverlayWindow>>> windows;
    // The connection to the screens' change signal; empty before start().
    QMetaObject::Connection observer;
    QTimer frameTimer_;
    RippleSpriteCache sprites_;
    bool translucent_ = true;
    double lastCompositorCheck_ = 0;
    // The frames run in steps of 1/60 s from frameOrigin_ (clock time); the step the frame
    // timer is set for (0: the first frame, drawn at frameOrigin_).
    double frameOrigin_ = 0;
    long long nextStep_ = 0;
};

} // namespace tocka
