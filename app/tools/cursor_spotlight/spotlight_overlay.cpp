/*
 * Covers each screen with a window that draws either a translucent shade with a hole around the
 * pointer or, in ring-only mode, a white shape masked to the ring. show() comes first: it asks
 * which mode applies, keeps or rebuilds the windows and forgets the last drawn position. update()
 * then turns each pointer position into one hole per window, and the window repaints only what
 * that change touches. hide() destroys the windows, so a later update() draws nothing until show()
 * runs again.
 */
#include "app/tools/cursor_spotlight/spotlight_overlay.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include "platform/linux/x11_compositor.h"
#include "platform/ports/screens.h"

#include "app/shell/click_through_overlay.h"
#include "render/spotlight/spotlight_painter.h"

namespace tocka {

namespace {

SpotlightGeometry::Rect spotlightRectOf(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

QRectF spotlightQRect(const SpotlightGeometry::Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }

} // namespace

// One screen's window. Its mode is fixed at construction, so a change of mode needs a new window.
// The hole is held in the window's own coordinates, since the mask and the painting both use it
// directly.
class SpotlightOverlay::Window final : public QWidget {
public:
    Window(const QRect& frame, bool ringOnly)
        : QWidget(nullptr, clickThroughOverlayFlags()),
          frame_(frame), ringOnly_(ringOnly) {
        setUpClickThroughOverlay(this, !ringOnly, QStringLiteral("tocka spotlight"));
        setGeometry(frame);
    }

    const QRect& frame() const { return frame_; }

    void setDim(double dim) {
        // The dim applies to everything outside the hole, so the whole window is repainted here,
        // unlike for a move.
        dim_ = dim;
        QWidget::update();
    }

    // The hole moved (none: it does not reach this screen).
    void setHole(const std::optional<QRectF>& hole) {
        const std::optional<QRectF> old = hole_;
        hole_ = hole;
        if (ringOnly_) {
            if (!hole_) {
                QWidget::hide();
                return;
            }
            // The mask must follow the hole before the window is shown, because painting fills the
            // whole rectangle white and the mask alone cuts it to a ring. Presenting only a hidden
            // window avoids a raise on every pointer move.
            setMask(ringRegion(*hole_));
            if (!isVisible()) present();
            QWidget::update(dirtyOf(*hole_));
            return;
        }
        // Both places need repainting: the old one to get its shade back, the new one to be
        // cleared. Either may be missing when the circle enters or leaves this screen.
        if (old) QWidget::update(dirtyOf(*old));
        if (hole_) QWidget::update(dirtyOf(*hole_));
    }

    void present() {
        // Without a hole there is no ring mask yet, and showing the window would put a plain white
        // rectangle over the screen. setHole() presents it once a hole arrives.
        if (ringOnly_ && !hole_) return;
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        if (ringOnly_) {
            if (!hole_) return;
            painter.fillRect(rect(), Qt::white);
            return;
        }
        // The shade is made in device pixels, a strip of rows at a time, and copied in.
        const double ratio = devicePixelRatioF();
        SpotlightShade shade;
        shade.dim = dim_;
        shade.ringAlpha = kRingAlpha;
        shade.ringWidth = kRingWidth * ratio;
        shade.ringInset = ratio;
        // Hole, ring width and inset are scaled alike. At ratio 2, a hole at (100, 50) starts at
        // pixel (200, 100) and the 1.5 point ring is 3 pixels wide.
        if (hole_) shade.hole = QRectF(hole_->topLeft() * ratio, hole_->size() * ratio);
        // Source mode replaces the old pixels, alpha included. Blending over them would leave the
        // earlier shade visible inside the new hole.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& logical : event->region()) {
            // Rounds outward so that fractional ratios leave no gaps. At 1.25, x 3 and width 5
            // span 3.75 to 10, which becomes pixels 3 up to 10, a width of 7.
            const QRect area = QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio).toAlignedRect();
            // The strip only grows in width; narrower areas use its left part.
            if (scratch_.width() < area.width()) {
                scratch_ = QImage(area.width(), kStripRows, QImage::Format_ARGB32_Premultiplied);
                scratch_.setDevicePixelRatio(ratio);
            }
            for (int top = area.top(); top <= area.bottom(); top += kStripRows) {
                // The last strip may be shorter: an area 150 rows high is drawn as 64, 64 and 22.
                const int rows = std::min(kStripRows, area.bottom() + 1 - top);
                compositeSpotlightShade(scratch_, QRect(0, 0, area.width(), rows), QPoint(area.left(), top), shade);
                painter.drawImage(QRectF(area.left() / ratio, top / ratio, area.width() / ratio, rows / ratio), scratch_,
                                  QRectF(0, 0, area.width(), rows));
            }
        }
    }

private:
    // The margin of two points covers edge pixels that rounding and smoothing put just outside the
    // hole's square.
    static QRect dirtyOf(const QRectF& hole) { return hole.toAlignedRect().adjusted(-2, -2, 2, 2); }
    // The ring, three pixels wide, as a shape.
    static QRegion ringRegion(const QRectF& hole) {
        const QRect outer = hole.adjusted(0, 0, 0, 0).toAlignedRect();
        const QRect inner = outer.adjusted(3, 3, -3, -3);
        QRegion ring(outer, QRegion::Ellipse);
        // A hole of 6 pixels or less leaves no inner ellipse to cut out, so the shape stays a
        // filled disc.
        if (inner.width() > 0 && inner.height() > 0) ring -= QRegion(inner, QRegion::Ellipse);
        return ring;
    }

    const QRect frame_;
    const bool ringOnly_;
    static constexpr int kStripRows = 64;
    double dim_ = SpotlightGeometry::defaultDim;
    std::optional<QRectF> hole_;
    QImage scratch_; // one strip of the shade, reused
};

SpotlightOverlay::SpotlightOverlay(Screens& screens, std::function<bool()> compositorActive, QObject* parent)
    : QObject(parent), screens_(screens), compositorActive_(std::move(compositorActive)) {}

SpotlightOverlay::~SpotlightOverlay() { hide(); }

// The pointers stay owned by the overlay and are valid until hide() or a rebuild in show().
std::vector<QWidget*> SpotlightOverlay::windows() const {
    std::vector<QWidget*> out;
    for (const auto& window : windows_) out.push_back(window.get());
    return out;
}

void SpotlightOverlay::show(double radius, double dim) {
    radius_ = radius;
    // Asked anew at every show(), so a compositor started or stopped since the last one leads to a
    // rebuild.
    const bool ringOnly = !(compositorActive_ ? compositorActive_() : compositorRunning());
    QList<ScreenInfo> screens;
    for (const ScreenInfo& screen : screens_.screens())
        if (!screen.frame.isEmpty()) screens.push_back(screen);
    bool same = windows_.size() == std::size_t(screens.size()) && ringOnly == ringOnly_;
    // Frames are compared in order, so the same screens listed in another order also count as a
    // change.
    for (std::size_t i = 0; same && i < windows_.size(); ++i) same = windows_[i]->frame() == screens[qsizetype(i)].frame;
    if (!same) {
        hide();
        ringOnly_ = ringOnly;
        const QList<QScreen*> qtScreens = QGuiApplication::screens();
        for (const ScreenInfo& screen : screens) {
            auto window = std::make_unique<Window>(screen.frame, ringOnly_);
            for (QScreen* qtScreen : qtScreens)
                if (qtScreen->name() == screen.name) window->setScreen(qtScreen);
            // Set again after the choice of screen, so the window ends up on the wanted frame. A
            // screen without a match by name still gets its frame.
            window->setGeometry(screen.frame);
            window->present();
            windows_.push_back(std::move(window));
        }
    }
    dim_ = dim;
    for (const auto& window : windows_) window->setDim(dim);
    // The radius may have changed while the pointer stood still; forgetting the position makes the
    // next update() redraw anyway.
    last_.reset();
}

void SpotlightOverlay::update(QPointF point) {
    const SpotlightGeometry::Point at{point.x(), point.y()};
    if (!SpotlightGeometry::needsRedraw(last_, at, kRedrawThreshold)) return;
    // Stored only on a redraw, so small moves add up: two steps of 0.3 on one axis skip the first
    // and redraw on the second.
    last_ = at;
    ++redraws_;
    for (const auto& window : windows_) {
        // A circle across a border gives each screen its own part, and a screen it has left gets
        // none, which clears its old hole.
        const std::optional<SpotlightGeometry::Rect> hole =
            SpotlightGeometry::holeRect(at, radius_, spotlightRectOf(window->frame()));
        window->setHole(hole ? std::optional<QRectF>(spotlightQRect(*hole)) : std::nullopt);
    }
}

void SpotlightOverlay::hide() {
    for (const auto& window : windows_) window->hide();
    windows_.clear();
    last_.reset();
}

} // namespace tocka
