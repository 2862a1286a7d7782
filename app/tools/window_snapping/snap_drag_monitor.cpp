/*
 * Follows a left-button drag from press to release and turns it into at most one delayed window
 * move. A press clears what the drag before left behind, the first held position settles whether
 * this drag counts, later positions keep the zone and the preview in step, and the release works
 * out the frame from the last zone. Windows are looked up in window space while zones are planned
 * in screen space, so a position is converted to both. The functions at the end tie the monitor to
 * the pointer stream and to the app's screens.
 */
#include "app/tools/window_snapping/snap_drag_monitor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

#include "app/shell/app_services.h"
#include "app/tools/window_snapping/snap_preview.h"
#include "app/tools/window_snapping/window_snap_controller.h"
#include "platform/ports/pointer_motion.h"
#include "platform/ports/screens.h"
#include "app/tools/window_snapping/window_ax.h"

namespace tocka {

SnapDragMonitor::SnapDragMonitor(WindowAX& ax, std::unique_ptr<SnapPreview> preview, Listen listen, qint64 ownPid,
                                 QObject* parent)
    : QObject(parent), ax_(ax), preview_(std::move(preview)), listen_(std::move(listen)), ownPid_(ownPid) {}

SnapDragMonitor::~SnapDragMonitor() {
    // The listener is told to stop while the monitor it is given still has all its members.
    if (enabled_ && listen_) listen_(*this, false);
}

void SnapDragMonitor::setEnabled(bool on) {
    // Asking for the present state does nothing, so the listener hears of real changes only.
    if (on == enabled_) return;
    enabled_ = on;
    if (listen_) listen_(*this, on);
    // Switching off in the middle of a drag forgets the drag and takes the preview off the screen.
    if (!on) reset();
}

void SnapDragMonitor::reset() {
    checkedThisDrag_ = false;
    pressAt_.reset();
    window_.reset();
    startFrame_.reset();
    moved_ = false;
    zone_.reset();
    preview_->hide();
}

void SnapDragMonitor::pressed(std::optional<QPoint> at) {
    if (!enabled_) return;
    // This has to come before the assignment, because reset() also clears pressAt_.
    reset();
    pressAt_ = at;
}

void SnapDragMonitor::dragged(QPoint pixels) {
    if (!enabled_) return;
    const WindowAX::Pass pass(ax_);
    const double h = ax_.mainDisplayHeight();
    const SnapPoint inWindowSpace = ax_.fromDesktop(pixels);
    const SnapPoint p = SnapMath::flipPoint(inWindowSpace, h);
    // Only the first position after a reset is examined. The flag goes up before the checks, so a
    // drag refused by one of them stays refused until the next reset: window_ remains empty and
    // later positions leave at the else branch without another window lookup.
    if (!checkedThisDrag_) {
        checkedThisDrag_ = true;
        if (!ax_.mover().available()) return;
        const QPoint startPixels = pressAt_.value_or(pixels);
        const SnapPoint start = ax_.fromDesktop(startPixels);
        const std::optional<MovableWindow> w = ax_.windowAt(start);
        if (!w) return;
        const qint64 pid = ax_.pid(*w);
        // A pid of 0 is never taken for tocka's own, so such a window can still be snapped.
        if (pid != 0 && pid == ownPid_) return;
        const std::optional<SnapRect> f = ax_.frame(*w);
        if (!f) return;
        const double scale = scaleAt_ ? scaleAt_(startPixels) : 1.0;
        // Both values are in window space, where y grows downwards, so the difference is the depth
        // below the window's top. With a scale of 2 and a top at y = 100, a press at 180 passes
        // (80 is not more than 40 × 2) and one at 181 does not.
        if (start.y - f->y > kTitleBarBand * scale) return;
        window_ = w;
        startFrame_ = f;
    } else if (!window_) {
        return;
    }

    const std::vector<SnapScreen> screens = ax_.snapScreens();
    const std::optional<std::size_t> i = SnapMath::screenIndex(p, screens);
    // With no screen found for the point, the last zone and its preview stay as they are.
    if (!i) return;
    const std::optional<SnapAction> z = SnapMath::dragZone(p, screens[*i].frame);
    if (!z) {
        zone_.reset();
        preview_->hide();
        return;
    }
    // A pointer still in the same zone of the same screen needs no frame lookup and no new
    // preview.
    if (zone_ && *zone_ == Zone{*z, *i}) return;
    if (!moved_) {
        const std::optional<SnapRect> now = ax_.frame(*window_);
        if (!now) return;
        // Only the position is compared, so a drag that changes just the width or height sets no
        // zone. Once a move has been seen, moved_ spares later positions this lookup.
        if (now->x == startFrame_->x && now->y == startFrame_->y) return;
        moved_ = true;
    }
    const std::optional<FractionRect> fraction = SnapActions::fraction(*z);
    if (!fraction) return;
    zone_ = Zone{*z, *i};
    // Zones are found against the whole screen, but the landing frame is a fraction of its visible
    // part: the left half of a visible 1920 × 1040 is 960 × 1040.
    preview_->show(ax_.toDesktop(SnapMath::rect(*fraction, screens[*i].visibleFrame)));
}

void SnapDragMonitor::released() {
    if (!enabled_) return;
    if (!zone_ || !window_) {
        reset();
        return;
    }
    // Both are copied first because reset() empties the members.
    const Zone zone = *zone_;
    const MovableWindow window = *window_;
    reset();
    const WindowAX::Pass pass(ax_);
    const std::optional<FractionRect> fraction = SnapActions::fraction(zone.action);
    const std::vector<SnapScreen> screens = ax_.snapScreens();
    // The screens are read again at release, so the stored index may be out of range by now: with
    // index 1 and one screen left, nothing moves.
    if (!fraction || zone.screen >= screens.size()) return;
    const SnapRect target = SnapMath::rect(*fraction, screens[zone.screen].visibleFrame);
    const SnapRect inWindowSpace = SnapMath::flip(target, ax_.mainDisplayHeight());
    QPointer<SnapDragMonitor> self(this);
    // Window and frame are captured by value, since another press may have replaced the drag state
    // before the timer fires.
    QTimer::singleShot(kSnapDelayMs, this, [self, window, inWindowSpace] {
        // A window gone by now is simply not moved.
        if (!self) return;
        const WindowAX::Pass pass(self->ax_);
        if (self->ax_.frame(window)) self->ax_.setFrame(window, inWindowSpace);
    });
}

} // namespace tocka

namespace tocka {

namespace {

// The app's screen holding a desktop position (device pixels), if any.
std::optional<ScreenInfo> snapScreenAt(QPoint pixels) {
    for (const ScreenInfo& screen : AppServices::shared().screens().screens())
        if (screen.pixelFrame().contains(pixels)) return screen;
    return std::nullopt;
}

// A rectangle of the desktop's device pixels in Qt's logical points, through the screen holding
// its centre.
QRect snapPreviewLogical(const QRect& pixels) {
    const std::optional<ScreenInfo> screen = snapScreenAt(pixels.center());
    if (!screen) return pixels;
    const QPointF topLeft = screen->pointFromPixels(QPointF(pixels.topLeft()));
    // At a scale of 1.5, 1920 × 1050 pixels become 1280 × 700 points.
    return QRect(topLeft.toPoint(), QSize(int(std::lround(pixels.width() / screen->scale)),
                                          int(std::lround(pixels.height() / screen->scale))));
}

// The scale of the screen holding a desktop position (1 off every screen).
double snapPixelsPerPoint(QPoint pixels) {
    const std::optional<ScreenInfo> screen = snapScreenAt(pixels);
    return screen ? screen->scale : 1.0;
}

} // namespace

std::unique_ptr<SnapDragMonitor> SnapDragMonitor::listeningTo(PointerMotion& motion, WindowAX& ax,
                                                              std::unique_ptr<SnapPreview> preview, qint64 ownPid) {
    // The listening and the links to the stream live while drag to edge is on.
    struct Stream {
        PointerMotion::Listening listening;
        std::vector<QMetaObject::Connection> links;
    };
    // Shared because std::function may copy the listener, and every copy must act on the same
    // links and listening.
    auto stream = std::make_shared<Stream>();
    PointerMotion* source = &motion;
    Listen listen = [source, stream](SnapDragMonitor& monitor, bool on) {
        // Old links go first whether turning on or off, so a repeated start cannot deliver an
        // event twice.
        for (const QMetaObject::Connection& link : stream->links) QObject::disconnect(link);
        stream->links.clear();
        stream->listening.reset();
        if (!on) return;
        SnapDragMonitor* m = &monitor;
        stream->links.push_back(QObject::connect(source, &PointerMotion::leftPressed, m, [m] {
            m->leftHeld_ = true;
            // The press brings no position of its own, so the newest one seen is passed on; it is
            // empty if none has arrived yet.
            m->pressed(m->lastAt_);
        }));
        stream->links.push_back(QObject::connect(source, &PointerMotion::moved, m, [m](QPointF at) {
            m->lastAt_ = at.toPoint();
            if (m->leftHeld_) m->dragged(*m->lastAt_);
        }));
        stream->links.push_back(QObject::connect(source, &PointerMotion::leftReleased, m, [m] {
            m->leftHeld_ = false;
            m->released();
        }));
        // Listening starts after the links are made, so that no early event goes unheard.
        stream->listening = source->listen();
    };
    return std::make_unique<SnapDragMonitor>(ax, std::move(preview), std::move(listen), ownPid);
}

std::unique_ptr<SnapDragMonitor> SnapDragMonitor::forDesktop(WindowSnapController& controller) {
    std::unique_ptr<SnapDragMonitor> monitor =
        listeningTo(*AppServices::shared().pointerMotion(), controller.ax(),
                    std::make_unique<SnapPreview>(snapPreviewLogical), qint64(QCoreApplication::applicationPid()));
    monitor->setPixelsPerPoint(snapPixelsPerPoint);
    return monitor;
}

} // namespace tocka
