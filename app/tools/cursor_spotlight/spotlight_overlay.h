#pragma once
// The spotlight look: one window per screen covering its whole frame (override-redirect,
// click-through, never focused, on every desktop, above everything), black at the dim's alpha
// everywhere but a circle around the pointer, with a faint white ring around the circle. A move
// repaints only the old and the new hole's squares, and only when the pointer moved at least
// half a point on some axis.
//
// Without a compositor translucent windows cannot work: each window is then shaped to the ring
// alone (the screen stays visible and clickable as ever), and a screen the circle does not
// reach shows nothing.
//
// Windows are kept while the screen list and its frames stay the same; show() builds them anew
// otherwise. Points of the desktop throughout. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointF>
#include <QRectF>

#include "core/spotlight/spotlight_geometry.h"

class QWidget;

namespace tocka {

class Screens;

class SpotlightOverlay final : public QObject {
    Q_OBJECT
public:
    static constexpr double kRedrawThreshold = 0.5;
    static constexpr double kRingAlpha = 0.35;
    static constexpr double kRingWidth = 1.5;

    // `screens` must outlive the overlay. `compositorActive` answers whether translucent windows
    // work (empty: ask the X server).
    explicit SpotlightOverlay(Screens& screens, std::function<bool()> compositorActive = {},
                              QObject* parent = nullptr);
    ~SpotlightOverlay() override;

    // Makes sure there is one window per screen and sets the radius and the dimming (both used
    // as given; the tool clamps them).
    void show(double radius, double dim);
    // Redraws the hole and ring around `point`.
    void update(QPointF point);
    void hide();

    std::vector<QWidget*> windows() const;
    bool ringOnly() const { return ringOnly_; }
    double radius() const { return radius_; }
    double dim() const { return dim_; }
    // The position of the last redraw; none forces the next update to redraw.
    const std::optional<SpotlightGeometry::Point>& last() const { return last_; }
    // How many redraws update() made (for tests).
    int redraws() const { return redraws_; }

private:
    class Window;

    Screens& screens_;
    std::function<bool()> compositorActive_;
    std::vector<std::unique_ptr<Window>> windows_;
    double radius_ = SpotlightGeometry::defaultRadius;
    double dim_ = SpotlightGeometry::defaultDim;
    bool ringOnly_ = false;
    std::optional<SpotlightGeometry::Point> last_;
    int redraws_ = 0;
};

} // namespace tocka
