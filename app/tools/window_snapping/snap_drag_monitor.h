#pragma once
// Drag to edge: while it is on, a window of another program dragged by its title bar against a
// monitor's edge shows a preview of where it will land, and letting go snaps it there.
//
// The monitor only listens: it is told of left presses, pointer positions while the left button
// is held, and left releases (device pixels of the desktop), and never holds or changes them, so
// normal dragging is never disturbed. Where the drag started decides whether it counts (the
// position at the press when known, else its first position: positions arrive at most every
// few milliseconds, and a quick flick's first one can be well below the title bar): a window
// must lie there, not be one of tocka's own (by process), and the point must be at most 40
// points below its top edge (the title bar; 80 px on a 2x monitor). The preview shows once the
// window has been seen to move and the pointer is in an edge or corner zone of the monitor under
// it (SnapMath::dragZone). Release in a zone: the window moves to the zone's frame 0.05 s later.
// A window that vanishes or a monitor that goes away during the drag: nothing snaps.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPoint>

#include "core/snap/snap_math.h"
#include "platform/ports/window_mover.h"

namespace tocka {

class PointerMotion;
class SnapPreview;
class WindowAX;
class WindowSnapController;

class SnapDragMonitor final : public QObject {
    Q_OBJECT
public:
    static constexpr double kTitleBarBand = 40;
    static constexpr int kSnapDelayMs = 50;

    // Turns the stream of left presses, held positions and releases on (true) or off (false).
    using Listen = std::function<void(SnapDragMonitor& monitor, bool on)>;

    SnapDragMonitor(WindowAX& ax, std::unique_ptr<SnapPreview> preview, Listen listen, qint64 ownPid,
                    QObject* parent = nullptr);
    ~SnapDragMonitor() override;

    // The monitor of the app: the desktop's pointer motion, the preview over the app's screens.
    static std::unique_ptr<SnapDragMonitor> forDesktop(WindowSnapController& controller);
    // A monitor fed by `motion` (positions while the left button is held, its presses and
    // releases), listening only while enabled.
    static std::unique_ptr<SnapDragMonitor> listeningTo(PointerMotion& motion, WindowAX& ax,
                                                        std::unique_ptr<SnapPreview> preview, qint64 ownPid);

    // The device pixels in one point at a desktop position (1 unless set).
    void setPixelsPerPoint(std::function<double(QPoint pixels)> scaleAt) { scaleAt_ = std::move(scaleAt); }

    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    // The event stream.
    // `at`: where the pointer was when the button went down, when known.
    void pressed(std::optional<QPoint> at = std::nullopt);
    void dragged(QPoint pixels);
    void released();
    void reset();

    SnapPreview& preview() { return *preview_; }
    struct Zone {
        SnapAction action;
        std::size_t screen;
        bool operator==(const Zone&) const = default;
    };
    std::optional<Zone> zone() const { return zone_; }
    std::optional<MovableWindow> window() const { return window_; }

private:
    WindowAX& ax_;
    std::unique_ptr<SnapPreview> preview_;
    Listen listen_;
    const qint64 ownPid_;
    bool enabled_ = false;
    std::function<double(QPoint)> scaleAt_;
    bool leftHeld_ = false; // between a left press and its release, from the stream
    std::optional<QPoint> lastAt_; // the stream's newest position, held or not
    std::optional<QPoint> pressAt_;
    bool checkedThisDrag_ = false;
    std::optional<MovableWindow> window_;
    std::optional<SnapRect> startFrame_;
    bool moved_ = false;
    std::optional<Zone> zone_;
};

} // namespace tocka
