#include "app/click/ripple_overlay.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include "platform/linux/x11_compositor.h"
#include "render/ripple/ripple_painter.h"

namespace tocka {

namespace {

struct LiveRipple {
    QPointF centre; // in window coordinates
    RippleLayers layers;
    QColor color;
    double start = 0;    // clock uptime
    double lifetime = 0; // seconds
    QRect bounds;        // window pixels any frame of it may touch
};

// Alpha (0...255) above which a pixel of a ripple shows on a shaped, opaque window.
constexpr int kShapeAlphaThreshold = 48;

} // namespace

class RippleOverlayWindow final : public QWidget {
public:
    RippleOverlayWindow(const Clock& clock, bool translucent)
        : QWidget(nullptr, Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
          clock_(clock), translucent_(translucent) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_X11DoNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground, translucent);
        setAttribute(Qt::WA_NoSystemBackground, true);
        setFocusPolicy(Qt::NoFocus);
        setWindowTitle(QStringLiteral("tocka ripples"));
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
    // A desktop point in this window's coordinates.
    QPointF fromDesktop(double x, double y) const {
        return {(x - frame_.x()) / ratio_, (y - frame_.y()) / ratio_};
    }

    void add(LiveRipple ripple) {
        update(ripple.bounds);
        ripples_.push_back(std::move(ripple));
    }

    // Repaints every live ripple and forgets the ended ones; true while some remain.
    bool advance(double now) {
        for (const LiveRipple& r : ripples_) update(r.bounds);
        std::erase_if(ripples_, [now](const LiveRipple& r) { return now - r.start >= r.lifetime; });
        if (!translucent_) reshape(now);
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
        const QRect area = event->rect();
        const double now = clock_.uptime();
        QPainter painter(this);
        if (translucent_) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            for (const LiveRipple& r : ripples_)
                if (r.bounds.intersects(area)) paintRipple(painter, r.centre, r.layers, r.color, now - r.start);
            return;
        }
        // Opaque: draw the ripples in their full colour; the window's shape cuts them out.
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter offscreen(&image);
            offscreen.translate(-area.topLeft());
            for (const LiveRipple& r : ripples_)
                if (r.bounds.intersects(area)) paintRipple(offscreen, r.centre, r.layers, r.color, now - r.start);
        }
        image = image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
        painter.drawImage(area.topLeft(), image);
    }

private:
    QRegion rippleShape(const LiveRipple& r, double now) const {
        if (r.bounds.isEmpty()) return {};
        QImage image(r.bounds.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.translate(-r.bounds.topLeft());
            paintRipple(painter, r.centre, r.layers, r.color, now - r.start);
        }
        std::vector<QRect> spans; // one-pixel rows, sorted by y then x, as QRegion::setRects wants
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            int x = 0;
            while (x < image.width()) {
                while (x < image.width() && qAlpha(row[x]) < kShapeAlphaThreshold) ++x;
                const int from = x;
                while (x < image.width() && qAlpha(row[x]) >= kShapeAlphaThreshold) ++x;
                if (x > from) spans.emplace_back(r.bounds.x() + from, r.bounds.y() + y, x - from, 1);
            }
        }
        QRegion region;
        if (!spans.empty()) region.setRects(spans.data(), int(spans.size()));
        return region;
    }

    const Clock& clock_;
    const bool translucent_;
    QRect frame_;
    double ratio_ = 1.0;
    std::vector<LiveRipple> ripples_;
};

RippleOverlay::RippleOverlay(Screens& screens, const Clock& clock, std::function<bool()> compositorActive,
                             QObject* parent)
    : QObject(parent), screens_(screens), clock_(clock), compositorActive_(std::move(compositorActive)) {
    if (!compositorActive_) compositorActive_ = &compositorRunning;
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(kFrameIntervalMs);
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
        window->place(screen.frame, pixelRatio);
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

    window->add({centre, layers, rippleColor(settings, button), now, lifetime, bounds});
    if (translucent_) {
        if (!window->isVisible()) window->show();
        window->raise(); // above any window opened since the last ripple
    } else {
        window->reshape(now);
    }
    if (!frameTimer_.isActive()) frameTimer_.start();
}

void RippleOverlay::advance() {
    const double now = clock_.uptime();
    bool alive = false;
    for (auto& [name, window] : windows) alive = window->advance(now) || alive;
    if (!alive) frameTimer_.stop();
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
