#pragma once
// tocka's floating overlays (ripples, agent glow, snap preview, spotlight, magnifier): windows the
// window manager leaves alone, above everything, never focused, and which every click passes
// through. Translucent where a compositor blends them; opaque (and shaped by their owner) where
// none runs.

#include <QString>
#include <QWidget>

namespace tocka {

inline Qt::WindowFlags clickThroughOverlayFlags() {
    return Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
           Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
           Qt::NoDropShadowWindowHint;
}

// The attributes that go with those flags, for a widget made with them.
inline void setUpClickThroughOverlay(QWidget* overlay, bool translucent, const QString& title) {
    overlay->setAttribute(Qt::WA_ShowWithoutActivating);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    overlay->setAttribute(Qt::WA_TranslucentBackground, translucent);
    overlay->setAttribute(Qt::WA_NoSystemBackground, true);
    overlay->setFocusPolicy(Qt::NoFocus);
    overlay->setWindowTitle(title);
}

// An overlay that stays mapped while it draws nothing (the ripple overlay between ripples) says
// when it is clear, so a screen capture need not wait for it to leave the screen.
class QuietOverlay {
public:
    virtual ~QuietOverlay() = default;
    // True once it draws nothing and its last paint (the one that cleared it) is at least
    // `seconds` old: the compositor shows it clear by then.
    virtual bool quietFor(double seconds) const = 0;
};

} // namespace tocka
