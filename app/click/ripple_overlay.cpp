#include "app/click/ripple_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include "app/click/pixel_region.h"
#include "app/shell/click_through_overlay.h"
#include "platform/linux/x11_compositor.h"
#include "platform/linux/x11_window_pixels.h"
#include "render/ripple/ripple_painter.h"
#include "render/ripple/ripple_sprite.h"

namespace tocka {

namespace {

struct LiveRipple {
    QPointF centre; // in window coordinates
    RippleLayers layers;
    QColor color;
    double start = 0;    // clock uptime
    double lifetime = 0; // seconds
    QRect bounds;        // window pixels any frame of it may touch
    // Translucent windows: the ripple's frames drawn ahead (none = drawn directly each frame),
    // the device pixel where its frames' top-left corner goes, the look of its frame when it
    // last changed, and the window pixels where it may show since then.
    std::shared_ptr<RippleSprite> sprite;
    QPoint spriteAt;
    int look = -1;
    QRect shown;
};

// Alpha (0...255) above which a pixel of a ripple shows on a shaped, opaque window.
constexpr int kShapeAlphaThreshold = 48;

} // namespace

class RippleOverlayWindow final : public QWidget, public QuietOverlay {
public:
    RippleOverlayWindow(const Clock& clock, bool translucent)
        : QWidget(nullptr, clickThroughOverlayFlags()),
          clock_(clock), translucent_(translucent) {
        setUpClickThroughOverlay(this, translucent, QStringLiteral("tocka ripples"));
    }

    // Covers `frame`, in desktop pixels, on a screen of `pixelRatio` device pixels per point:
    // Qt places windows in points from the screen's corner, the desktop counts pixels.
    void place(const QRect& frame, double pixelRatio) {
        frame_ = frame;
        ratio_ = pixelRatio > 0 && std::isfinite(pixelRatio) ? pixelRatio : 1.0;
        setGeometry(QRect(frame.topLeft(), QSize(int(std::lround(frame.width() / ratio_)),
                                                 int(std::lround(frame.height() / ratio_)))));
    }
    const QRect& frame() const { return frame_; }

    bool quietFor(double seconds) const override {
        if (!ripples_.empty() || clearPending_) return false;
        return clock_.uptime() - lastPaint_ >= seconds;
    }
    // A desktop point in this window's coordinates.
    QPointF fromDesktop(double x, double y) const {
        return {(x - frame_.x()) / ratio_, (y - frame_.y()) / ratio_};
    }

    double pixelRatio() const { return ratio_; }

    // A translucent window draws the new ripple at its next advance(); a shaped one asks for
    // a paint.
    void add(LiveRipple ripple) {
        if (translucent_) {
            ripple.look = -1; // no frame of it shown yet
            ripple.shown = QRect();
            ripples_.push_back(std::move(ripple));
            return;
        }
        update(ripple.bounds);
        ripples_.push_back(std::move(ripple));
    }

    // Moves the ripples on to `now` and forgets the ended ones; true while some remain. On a
    // translucent window one update covers what changed: for each ripple whose frame looks
    // different, where it showed and where it shows next; for each ended one, where it showed.
    // A frame in which no ripple changes paints nothing.
    bool advance(double now) {
        if (!translucent_) {
            for (const LiveRipple& r : ripples_) update(r.bounds);
            std::erase_if(ripples_, [now](const LiveRipple& r) { return now - r.start >= r.lifetime; });
            if (ripples_.empty()) scratch_ = QImage();
            reshape(now);
            return !ripples_.empty();
        }
        QRegion changed;
        for (LiveRipple& r : ripples_) {
            if (now - r.start >= r.lifetime) {
                changed |= r.shown;
                continue;
            }
            const int look = currentLook(r, now);
            if (look == r.look && look >= 0) continue;
            const QRect reach = nextRect(r, now);
            changed |= r.shown;
            changed |= reach;
            r.shown = reach;
            r.look = look;
        }
        std::erase_if(ripples_, [now](const LiveRipple& r) { return now - r.start >= r.lifetime; });
        if (!changed.isEmpty()) {
            clearPending_ = ripples_.empty();
            repaintNow(changed, now);
        }
        if (ripples_.empty()) scratch_ = QImage();
        return !ripples_.empty();
    }

    int liveRipples() const { return int(ripples_.size()); }

    // Without a compositor: the window shows only the ripples' visible pixels, and is unmapped
    // while there are none.
    void reshape(double now) {
        QRegion shape;
        for (const LiveRipple& r : ripples_) shape |= rippleShape(r, now);
        if (shape.isEmpty()) {
            if (isVisible()) hide();
            return;
        }
        setMask(shape);
        if (!isVisible()) show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const double now = clock_.uptime();
        if (translucent_) {
            paintTranslucent(event->region(), now);
            lastPaint_ = now;
            if (ripples_.empty()) clearPending_ = false;
            return;
        }
        // Opaque: draw the ripples in their full colour; the window's shape cuts them out.
        const QRect area = event->rect();
        const QRect part = drawRipples(area, 1.0, now);
        QImage image = scratch_.copy(part).convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
        QPainter painter(this);
        painter.drawImage(area.topLeft(), image);
        if (ripples_.empty()) scratch_ = QImage();
    }

private:
    // Brings `region` up to `now`: written straight into the X window where that works, else
    // through an update (and the paint event).
    void repaintNow(const QRegion& region, double now) {
        X11WindowPixels* pixels = directPixels();
        if (!pixels) {
            update(region);
            return;
        }
        const double ratio = devicePixelRatio();
        for (const QRect& rect : region) {
            // Drawn as a paint event would, into the scratch image; the cleared parts go as well.
            const QRect part = drawRipples(rect, ratio, now);
            pixels->put(scratch_, part, toDevice(rect, ratio).topLeft());
            noteShown(rect, now);
        }
        pixels->flush();
        lastPaint_ = now;
        if (ripples_.empty()) clearPending_ = false;
    }

    // The writer into this (translucent, mapped) window on X11, made at the first frame after the
    // window was shown; none elsewhere.
    X11WindowPixels* directPixels() {
        if (!translucent_ || !isVisible()) return nullptr;
        if (!directTried_) {
            directTried_ = true;
            directPixels_ = X11WindowPixels::open(quint32(winId()));
        }
        return directPixels_.get();
    }

    // The sprite frame of the ripple at `now`, or -1 (ended, or drawn without a sprite).
    static int spriteFrame(const LiveRipple& r, double now) {
        return r.sprite ? r.sprite->frameAt(now - r.start) : -1;
    }

    // What the ripple's frame at `now` looks like: the same number for frames that look the same;
    // -1 when it is drawn directly (every frame counts as new).
    static int currentLook(const LiveRipple& r, double now) {
        const int frame = spriteFrame(r, now);
        return frame < 0 ? -1 : r.sprite->look(frame);
    }

    // Window pixels the ripple paints at `now` and one frame later (the paint may come a frame
    // late); its whole square when drawn directly.
    QRect nextRect(const LiveRipple& r, double now) const {
        const int frame = spriteFrame(r, now);
        if (frame < 0) return r.bounds;
        QRect device = r.sprite->paintedRect(frame);
        if (frame + 1 < r.sprite->frameCount()) device |= r.sprite->paintedRect(frame + 1);
        if (device.isEmpty()) return {};
        return toLogical(device.translated(r.spriteAt)) & r.bounds;
    }

    QRect toLogical(const QRect& device) const {
        if (ratio_ == 1.0) return device;
        return QRectF(device.x() / ratio_, device.y() / ratio_, device.width() / ratio_, device.height() / ratio_)
            .toAlignedRect();
    }

    // Widens what each ripple may show by what a paint of `rect` drew of it (a paint the frame
    // timer did not ask for, such as an expose, may draw a later frame).
    void noteShown(const QRect& rect, double now) {
        for (LiveRipple& r : ripples_) {
            const int frame = spriteFrame(r, now);
            if (frame < 0 || !r.bounds.intersects(rect)) continue;
            const QRect painted = r.sprite->paintedRect(frame);
            if (!painted.isEmpty()) r.shown |= toLogical(painted.translated(r.spriteAt)) & rect;
        }
    }

    // Each rectangle of the update region is drawn into the scratch image in device pixels and
    // copied onto the window in one blit: no antialiased fill runs on the window itself.
    void paintTranslucent(const QRegion& region, double now) {
        QPainter painter(this);
        const double ratio = devicePixelRatio();
        if (ratio != 1.0) painter.scale(1 / ratio, 1 / ratio); // device pixels from here on
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const bool several = region.rectCount() > 1;
        for (const QRect& rect : region) {
            const QRect device = toDevice(rect, ratio);
            // One rectangle at a time keeps the clip a rectangle, which is what lets the image
            // (and the clearing fill) go straight into the window's buffer.
            if (several) painter.setClipRect(device);
            const bool drawn = std::any_of(ripples_.begin(), ripples_.end(),
                                           [&](const LiveRipple& r) { return r.bounds.intersects(rect); });
            if (drawn) {
                const QRect part = drawRipples(rect, ratio, now);
                painter.drawImage(device.topLeft(), scratch_, part);
                noteShown(rect, now);
            } else {
                painter.fillRect(device, Qt::transparent);
            }
        }
    }

    // The top-left `size` of the scratch image, cleared to transparent. The scratch only grows
    // (and goes once the last ripple has ended), so frames of a size seen before allocate nothing.
    QRect clearedScratch(QSize size) {
        if (scratch_.width() < size.width() || scratch_.height() < size.height())
            scratch_ = QImage(std::max(scratch_.width(), size.width()), std::max(scratch_.height(), size.height()),
                              QImage::Format_ARGB32_Premultiplied);
        const QRect part(QPoint(0, 0), size);
        for (int y = 0; y < part.height(); ++y) std::memset(scratch_.scanLine(y), 0, size_t(part.width()) * 4);
        return part;
    }

    // Draws the ripples that reach `area` (window coordinates) as they are at `now` into the
    // scratch image, at `ratio` pixels per point; returns the part of the scratch that holds them.
    QRect drawRipples(const QRect& area, double ratio, double now) {
        const QRect device = toDevice(area, ratio);
        const QRect part = clearedScratch(device.size());
        for (const LiveRipple& r : ripples_) {
            if (!r.bounds.intersects(area)) continue;
            if (r.sprite && r.sprite->key().pixelRatio == ratio) {
                // One copy of the frame drawn ahead.
                const int frame = spriteFrame(r, now);
                if (frame >= 0) blitRippleFrame(scratch_, part, r.spriteAt - device.topLeft(), *r.sprite, frame);
                continue;
            }
            compositeRipple(scratch_, part, r.centre * ratio - QPointF(device.topLeft()), r.layers, r.color,
                            now - r.start, ratio);
        }
        return part;
    }

    static QRect toDevice(const QRect& rect, double ratio) {
        if (ratio == 1.0) return rect;
        return QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio).toAlignedRect();
    }

    QRegion rippleShape(const LiveRipple& r, double now) {
        if (r.bounds.isEmpty()) return {};
        const QRect part = clearedScratch(r.bounds.size());
        compositeRipple(scratch_, part, r.centre - QPointF(r.bounds.topLeft()), r.layers, r.color, now - r.start);
        return pixelRegion(scratch_, part, r.bounds.topLeft(), kShapeAlphaThreshold);
    }

    const Clock& clock_;
    const bool translucent_;
    QRect frame_;
    double ratio_ = 1.0;
    std::vector<LiveRipple> ripples_;
    // When it last painted (clock time), and whether the paint that clears the last ripple is
    // still to come.
    double lastPaint_ = -std::numeric_limits<double>::infinity(); // never painted: long ago
    bool clearPending_ = false;
    QImage scratch_; // where the ripples are drawn before they go onto the window
    // Frames written straight into the X window (see repaintNow); tried once.
    std::unique_ptr<X11WindowPixels> directPixels_;
    bool directTried_ = false;
};

RippleOverlay::RippleOverlay(Screens& screens, const Clock& clock, std::function<bool()> compositorActive,
                             QObject* parent)
    : QObject(parent), screens_(screens), clock_(clock), compositorActive_(std::move(compositorActive)) {
    if (!compositorActive_) compositorActive_ = &compositorRunning;
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &RippleOverlay::advance);
}

RippleOverlay::~RippleOverlay() = default;

void RippleOverlay::start() {
    rebuildWindows();
    if (!observer) observer = connect(&screens_, &Screens::changed, this, &RippleOverlay::rebuildWindows);
}

bool RippleOverlay::probeCompositor() {
    lastCompositorCheck_ = clock_.uptime();
    return compositorActive_();
}

void RippleOverlay::rebuildWindows() {
    for (auto& [name, window] : windows) window->hide();
    windows.clear();
    frameTimer_.stop();
    translucent_ = probeCompositor();

    const QList<QScreen*> qtScreens = QGuiApplication::screens();
    for (const ScreenInfo& screen : screens_.screens()) {
        if (screen.name.isEmpty() || screen.frame.isEmpty()) continue;
        const bool taken = std::any_of(windows.begin(), windows.end(),
                                       [&](const auto& entry) { return entry.first == screen.name; });
        if (taken) continue;
        auto window = std::make_unique<RippleOverlayWindow>(clock_, translucent_);
        double pixelRatio = 1.0;
        for (QScreen* qtScreen : qtScreens) {
            if (qtScreen->name() != screen.name) continue;
            window->setScreen(qtScreen);
            pixelRatio = qtScreen->devicePixelRatio();
        }
        window->place(screen.pixelFrame(), pixelRatio);
        if (translucent_) window->show(); // kept mapped and clear; shaped windows map per ripple
        windows.emplace_back(screen.name, std::move(window));
    }
}

void RippleOverlay::show(MouseButton button, const RippleSettings& settings, bool echo, double x, double y) {
    if (windows.empty()) return;
    const double now = clock_.uptime();
    if (!animating() && now - lastCompositorCheck_ >= kCompositorRecheckSeconds) {
        // A compositor started or stopped since the windows were made: make them again.
        if (probeCompositor() != translucent_) rebuildWindows();
        if (windows.empty()) return;
    }

    // The window of the screen under the point; a point off every screen (the desktop's right
    // or bottom edge) draws on the primary screen's window, relative to it.
    RippleOverlayWindow* window = windows.front().second.get();
    for (const auto& [name, candidate] : windows) {
        if (candidate->frame().contains(QPoint(int(std::floor(x)), int(std::floor(y))))) {
            window = candidate.get();
            break;
        }
    }

    const RippleLayers layers = rippleLayers(settings, echo);
    const double lifetime = rippleLifetime(layers);
    if (!(lifetime > 0)) return;
    const QPointF centre = window->fromDesktop(x, y);
    const double reach = rippleRadius(layers) + 2; // antialiased edge
    if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()) || !std::isfinite(reach)) return;
    const QRect bounds = QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect() &
                         QRect(QPoint(0, 0), window->size());

    LiveRipple ripple;
    ripple.centre = centre;
    ripple.layers = layers;
    ripple.color = rippleColor(settings, button);
    ripple.start = now;
    ripple.lifetime = lifetime;
    ripple.bounds = bounds;
    if (translucent_ && window->devicePixelRatio() == window->pixelRatio()) {
        // Its frames come from the strip of its look, ratio and position within a device pixel.
        const QPointF device(x - window->frame().x(), y - window->frame().y());
        const QPointF whole(std::floor(device.x()), std::floor(device.y()));
        ripple.sprite = sprites_.get({layers, ripple.color, window->pixelRatio(), device - whole});
        if (ripple.sprite) {
            const int offset = ripple.sprite->offset();
            ripple.spriteAt = QPoint(int(whole.x()) - offset, int(whole.y()) - offset);
        }
    }
    window->add(std::move(ripple));
    if (translucent_) {
        if (!window->isVisible()) window->show();
        window->raise(); // above any window opened since the last ripple
        // While frames run, the new ripple joins them: its first frame is the next one, at
        // most a frame's time away, so a click adds no paint of its own between two frames.
        // On idle windows it shows at once, and the frames count from this moment.
        if (frameTimer_.isActive()) return;
        frameOrigin_ = now;
        nextStep_ = 0;
        advance();
        return;
    }
    window->reshape(now);
    if (!frameTimer_.isActive()) {
        frameOrigin_ = now;
        nextStep_ = 0;
        scheduleFrame(now);
    }
}

void RippleOverlay::advance() {
    const double now = clock_.uptime();
    bool alive = false;
    for (auto& [name, window] : windows) alive = window->advance(now) || alive;
    if (alive)
        scheduleFrame(now);
    else
        frameTimer_.stop();
}

void RippleOverlay::scheduleFrame(double now) {
    // The frames keep to steps of 1/60 s from the first: the next step after the one just drawn
    // (a timer a hair early counts as on time). A late frame (a busy main thread) skips the steps
    // it missed instead of hurrying after them.
    const double step = 1.0 / kFramesPerSecond;
    double since = now - frameOrigin_;
    if (!std::isfinite(since) || since < 0) {
        frameOrigin_ = now;
        nextStep_ = 0;
        since = 0;
    }
    const double reached = std::min(std::floor(since / step + 0.05), 1e15);
    nextStep_ = std::max(nextStep_ + 1, static_cast<long long>(reached) + 1);
    const double wait = frameOrigin_ + double(nextStep_) * step - now;
    frameTimer_.start(std::clamp(int(std::ceil(wait * 1000 - 1e-6)), 1, 2 * kFrameIntervalMs));
}

QList<QWidget*> RippleOverlay::windowList() const {
    QList<QWidget*> list;
    for (const auto& [name, window] : windows) list.append(window.get());
    return list;
}

QWidget* RippleOverlay::windowForScreen(const QString& screenName) const {
    for (const auto& [name, window] : windows)
        if (name == screenName) return window.get();
    return nullptr;
}

int RippleOverlay::liveRipples() const {
    int count = 0;
    for (const auto& [name, window] : windows) count += window->liveRipples();
    return count;
}

bool RippleOverlay::animating() const { return frameTimer_.isActive(); }

} // namespace tocka
