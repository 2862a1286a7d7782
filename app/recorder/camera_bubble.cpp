/*
 * Shows the live camera in a small round window during a recording. The camera's thread leaves
 * each frame in a mailbox shared with the main thread, and one queued call at a time carries the
 * newest to the window, which mirrors and paints it. Showing opens the camera before any window
 * exists; hiding takes down the window, then the mailbox, then the camera, so a late frame finds
 * the mailbox closed.
 */
#include "app/recorder/camera_bubble.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <thread>

namespace tocka {

CameraBubbleWindow::CameraBubbleWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("cameraBubble"));
    setWindowTitle(QStringLiteral("Camera"));
    setAccessibleName(QStringLiteral("Camera bubble"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The size comes before the mask, which is cut from rect().
    setFixedSize(kSide, kSide);
    // Round also where no compositor blends the transparent corners away.
    setMask(QRegion(rect(), QRegion::Ellipse));
    setCursor(Qt::OpenHandCursor);
}

void CameraBubbleWindow::setFrame(const QImage& frame) {
    // Flipped left to right, so the user sees themselves as in a mirror.
    frame_ = frame.mirrored(true, false);
    update();
}

void CameraBubbleWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half a point in on each side, 179 across, so the smoothed edge stays inside the window.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addEllipse(circle);
    painter.setClipPath(path);
    // Black fills the circle until the first frame arrives.
    painter.fillRect(rect(), Qt::black);
    if (!frame_.isNull()) {
        // Fill the circle, keeping the picture's proportions; the overflow is cut off.
        const QSizeF size = QSizeF(frame_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // A 640x480 frame grows to about 238.7x179 and starts at x = 90 - 119.3 = -29.3, so both
        // sides lose the same amount.
        painter.drawImage(QRectF(circle.center().x() - size.width() / 2, circle.center().y() - size.height() / 2,
                                 size.width(), size.height()),
                          frame_);
    }
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(kBorderColor), kBorder));
    // A pen straddles its path, so moving in by half its width keeps the whole ring inside the
    // circle.
    painter.drawEllipse(circle.adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0));
}

void CameraBubbleWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    grab_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
}

void CameraBubbleWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!grab_) return;
    // The grabbed point stays under the pointer: pointer at (500, 400), grabbed at (30, 40), puts
    // the corner at (470, 360).
    move(event->globalPosition().toPoint() - *grab_);
}

void CameraBubbleWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    grab_.reset();
    setCursor(Qt::OpenHandCursor);
}

CameraBubble::CameraBubble(CameraFactory makeCamera, QObject* parent)
    : QObject(parent), makeCamera_(std::move(makeCamera)) {}

CameraBubble::~CameraBubble() {
    hide();
    delete panel_;
}

QPoint CameraBubble::placement(const ScreenInfo& screen, const std::optional<QRect>& area) {
    // An area is relative to its screen, so it is shifted to desktop points. With a screen at
    // (1920, 0) and an area at (100, 50) sized 800x600, the bubble lands at (2044, 446).
    const QRect region = area ? area->translated(screen.frame.topLeft()) : screen.visibleFrame();
    // Bottom-left corner, the margin in from both edges (QRect's bottom() is the last row).
    return {region.left() + kMargin, region.top() + region.height() - kMargin - CameraBubbleWindow::kSide};
}

void CameraBubble::show(const ScreenInfo& screen, const std::optional<QRect>& area) {
    if (panel_) return;
    std::unique_ptr<Camera> camera = makeCamera_ ? makeCamera_() : nullptr;
    if (!camera) return;
    auto mailbox = std::make_shared<Mailbox>();
    // The callback shares ownership of the mailbox, so a camera still delivering after hide() has
    // a valid lock and flag to look at.
    const bool started = camera->start([mailbox, this](const QImage& frame) {
        std::lock_guard lock(mailbox->lock);
        if (mailbox->closed) return;
        mailbox->pending = frame;
        // With a call already queued, the frame only replaces the pending one: three frames before
        // the main thread gets round to it cost one call and show the third.
        if (mailbox->posted) return;
        mailbox->posted = true;
        // The bubble is there while its mailbox is open: hide() closes it first.
        QMetaObject::invokeMethod(this, &CameraBubble::takeFrame, Qt::QueuedConnection);
    });
    if (!started) {
        std::lock_guard lock(mailbox->lock);
        mailbox->closed = true;
        return;
    }
    mailbox_ = std::move(mailbox);
    session_ = std::move(camera);
    auto* panel = new CameraBubbleWindow;
    panel->move(placement(screen, area));
    panel_ = panel;
    panel->show();
    panel->raise();
}

void CameraBubble::hide() {
    if (panel_) {
        panel_->hide();
        panel_->deleteLater();
        panel_ = nullptr;
    }
    if (mailbox_) {
        std::lock_guard lock(mailbox_->lock);
        // Set under the lock, so a callback already inside finishes first and none queues a call
        // afterwards.
        mailbox_->closed = true;
    }
    mailbox_.reset();
    if (session_) {
        // Stopping waits for the device; that happens on a thread of its own, which owns the
        // camera from here on.
        std::thread([camera = std::move(session_)]() mutable {
            camera->stop();
            camera.reset();
        }).detach();
    }
}

void CameraBubble::takeFrame() {
    // A call queued before hide() can still arrive after it.
    if (!mailbox_) return;
    QImage frame;
    {
        std::lock_guard lock(mailbox_->lock);
        frame = std::move(mailbox_->pending);
        mailbox_->pending = QImage();
        // Cleared in the same locked step that takes the frame, so the next frame queues a new
        // call.
        mailbox_->posted = false;
    }
    if (panel_ && !frame.isNull()) panel_->setFrame(frame);
}

} // namespace tocka
