/*
 * Shows a rectangle of the desktop in a single panel that is made on the first show and then
 * reused. That first call also settles how it is drawn from then on: translucent with a
 * compositor, otherwise in solid colour cut down to an outline by a mask. Later calls place a
 * hidden panel directly and animate a visible one from where it stands.
 */
#include "app/tools/window_snapping/snap_preview.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVariantAnimation>
#include <QWidget>

#include "platform/linux/x11_compositor.h"

#include "app/shell/click_through_overlay.h"

namespace tocka {

class SnapPreview::Panel final : public QWidget {
public:
    explicit Panel(bool outlineOnly)
        : QWidget(nullptr, clickThroughOverlayFlags()),
          outlineOnly_(outlineOnly) {
        setUpClickThroughOverlay(this, !outlineOnly, QStringLiteral("tocka snap preview"));
        // The colours are taken once, when the preview is made.
        color_ = QApplication::palette().color(QPalette::Highlight);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (!outlineOnly_) return;
        // The mask depends on the size, so it is rebuilt on every resize, including those of a
        // glide. The inner radius is 12 - 2 = 10, which keeps the ring 2 px wide around the
        // corners too.
        QPainterPath outer;
        outer.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth),
                             kRadius - kBorderWidth, kRadius - kBorderWidth);
        setMask(QRegion((outer - inner).toFillPolygon().toPolygon()));
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so the box is inset by half the border, 1 px, to keep the
        // whole stroke inside the panel.
        const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2.0, kBorderWidth / 2.0, -kBorderWidth / 2.0,
                                                   -kBorderWidth / 2.0);
        if (outlineOnly_) {
            // The mask leaves only the ring visible, so filling everything is enough.
            p.fillRect(rect(), color_);
            return;
        }
        // Source mode replaces the old pixels with transparency; under SourceOver a transparent
        // fill would change nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QColor fill = color_;
        fill.setAlphaF(float(kFillAlpha));
        QColor border = color_;
        border.setAlphaF(float(kBorderAlpha));
        p.setPen(QPen(border, kBorderWidth));
        p.setBrush(fill);
        p.drawRoundedRect(box, kRadius, kRadius);
    }

private:
    const bool outlineOnly_;
    QColor color_;
};

SnapPreview::SnapPreview(std::function<QRect(const QRect&)> toLogical, std::function<bool()> compositorActive,
                         QObject* parent)
    : QObject(parent), toLogical_(std::move(toLogical)), compositorActive_(std::move(compositorActive)) {}

// The panel has no parent widget to delete it. If it was never made the pointer is null, and
// deleting null does nothing.
SnapPreview::~SnapPreview() { delete panel_.data(); }

QWidget* SnapPreview::window() const { return panel_.data(); }

bool SnapPreview::isVisible() const { return panel_ && panel_->isVisible(); }

void SnapPreview::show(const QRect& pixels) {
    const QRect target = toLogical_ ? toLogical_(pixels) : pixels;
    if (!panel_) {
        outlineOnly_ = !(compositorActive_ ? compositorActive_() : compositorRunning());
        panel_ = new Panel(outlineOnly_);
        glide_ = new QVariantAnimation(this);
        glide_->setDuration(kGlideMs);
        glide_->setEasingCurve(QEasingCurve::OutCubic);
        connect(glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (panel_) panel_->setGeometry(value.toRect());
        });
    }
    if (!panel_->isVisible()) {
        glide_->stop();
        panel_->setGeometry(target);
        panel_->show();
        panel_->raise();
        return;
    }
    glide_->stop();
    // Starting from the present geometry lets a glide that is interrupted halfway turn towards the
    // new target without a jump.
    glide_->setStartValue(panel_->geometry());
    glide_->setEndValue(target);
    glide_->start();
}

void SnapPreview::hide() {
    // Stopped first, so that the animation does not go on moving a hidden panel.
    if (glide_) glide_->stop();
    if (panel_) panel_->hide();
}

} // namespace tocka
