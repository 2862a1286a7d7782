#pragma once
// A short coloured glow along the four edges of every screen when a coding agent sends an alert:
// green when a turn finished, orange when the agent needs the user, blue for other notices.
//
// One window per screen, covering the screen's whole frame: frameless, above everything,
// override-redirect (so the window manager neither decorates, focuses nor lists it, and it shows
// on every desktop), click-through and never focused. It draws three bands inward from each
// edge: a wide haze 36 px deep at 18 % alpha, a middle band 18 px deep at 35 %, a bright rim 6 px
// deep at 85 %, each softened inward by a glow of its own radius. The whole glow rises to full
// strength by 0.24 s, dips to 75 % at 0.9 s, is full again at 1.2 s and fades out by 2.0 s.
//
// Without a compositor translucent windows cannot work: each window is then shaped to the edge
// bands only (the middle of the screen stays visible and clickable as ever) and shows the bands
// in solid colours for the same 2 s, without fading.
//
// A newer flash replaces an older one at once; only the latest flash's delayed hide (2.1 s after
// it) takes its windows away. Screens added or removed while a glow shows do not change it.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QObject>

#include "core/foundation/clock.h"

class QWidget;

namespace tocka {

class Screens;

class AgentGlow final : public QObject {
    Q_OBJECT
public:
    // The opacity animation's length and the hide that follows it.
    static constexpr double kDurationSeconds = 2.0;
    static constexpr int kHideDelayMs = 2100;
    // Repaints per second while a translucent glow animates.
    static constexpr int kFrameIntervalMs = 16;

    // One band: its depth inside the screen (half the stroke width centred on the edge), its
    // alpha and the radius of the soft glow that continues it inward.
    struct Band {
        double depth;
        double alpha;
        double blur;
    };
    // Wide haze, middle band, bright rim; drawn in this order, the last on top.
    static constexpr Band kBands[3] = {{36, 0.18, 36}, {18, 0.35, 18}, {6, 0.85, 6}};

    // `screens` must outlive the glow. `compositorActive` answers whether translucent windows
    // work (empty: ask the X server at each flash).
    explicit AgentGlow(Screens& screens, const Clock& clock = Clock::system(),
                       std::function<bool()> compositorActive = {}, QObject* parent = nullptr);
    ~AgentGlow() override;

    // The glow of the app over the desktop's screens; created on first use and kept for the life
    // of the process.
    static AgentGlow& shared();

    // Shows the glow in `color` on every screen listed now, replacing a glow that still shows.
    void flash(const QColor& color);
    // Takes every glow window off the screen.
    void hide();

    // The windows showing now, one per screen of the latest flash.
    std::vector<QWidget*> windows() const;
    // Raised by one at every flash.
    int generation() const { return generation_; }
    // Whether the latest flash (or, before any, the next one) shows bands only, for want of a
    // compositor.
    bool bandsOnly() const;

    // The glow's strength `t` seconds after a flash: keyframes 0, 1, 0.75, 1, 0 at 0, 0.24, 0.9,
    // 1.2 and 2.0 s, linear between them; 0 before and after.
    static double opacityAt(double t);

private:
    class Window;

    Screens& screens_;
    const Clock& clock_;
    std::function<bool()> compositorActive_;
    std::vector<std::unique_ptr<Window>> windows_;
    int generation_ = 0;
    mutable std::optional<bool> lastTranslucent_;
};

} // namespace tocka
