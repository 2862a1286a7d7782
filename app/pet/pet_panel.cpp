/*
 * Draws the speech bubble and runs the frameless window that carries the companion. The controller
 * hands lines and sizes to the panel, which lays out the bubble over the companion's square and
 * then resets the area that takes pointer input. Pointer events go the other way: hovers and
 * finished moves are reported to the controller, which decides what they mean. On an opaque panel,
 * changes to the drawing also schedule reshape(), which renders the children into an image and
 * masks the window to the result. The input shape needs a visible native window, so
 * applyDesktopStates() has to follow show().
 */
#include "app/pet/pet_panel.h"

#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/click/pixel_region.h"
#include "app/pet/pet_window_controller.h"
#include "platform/linux/x11_panel_window.h"

namespace tocka {

PetBubbleView::PetBubbleView(QWidget* parent, const Clock& clock, bool animated)
    : QWidget(parent), clock_(clock), animated_(animated) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    frames_.setTimerType(Qt::PreciseTimer);
    frames_.setSingleShot(true);
    connect(&frames_, &QTimer::timeout, this, &PetBubbleView::frame);
    hide();
}

// line_ is what the bubble should say and empties at once, while drawn_ keeps the old text so a
// fade-out still has something to paint. The closing frame() starts the timer when a fade is
// running. Without animation an empty line hides the bubble first, so frame() returns early and
// gone() is not emitted; the caller must update the input shape itself.
void PetBubbleView::setLine(const std::optional<std::string>& line, double size) {
    line_ = line;
    size_ = size;
    setAccessibleName(line ? QString::fromStdString(*line) : QString());
    const double now = clock_.uptime();
    if (line) {
        drawn_ = *line;
        // Only a hidden bubble starts from zero; one that is still showing or fading is not reset,
        // so it does not blink.
        if (isHidden()) shown_.set(0);
        show();
        if (animated_) shown_.animate(1, now, PetFlagTrack::Curve::easeOut, kInSeconds);
        else shown_.set(1);
    } else if (animated_ && !isHidden()) {
        shown_.animate(0, now, PetFlagTrack::Curve::easeIn, kOutSeconds);
    } else {
        shown_.set(0);
        hide();
    }
    update();
    frame();
}

double PetBubbleView::shown() const { return shown_.sampleAt(clock_.uptime()); }

void PetBubbleView::frame() {
    if (isHidden()) return;
    // Called for its side effect: it clears `moving` once the animation has ended, and the test
    // below depends on that.
    shown_.valueAt(clock_.uptime());
    if (shown_.moving) {
        update();
        frames_.start(petFrameIntervalMs(this));
        return;
    }
    frames_.stop();
    // The target tells which fade ended. The bubble is hidden before gone() is emitted, because
    // the panel's slot asks isVisible() to drop the bubble from the input shape.
    if (shown_.target == 0) {
        hide();
        emit gone();
    } else {
        update(); // the last step, fully shown
    }
}

void PetBubbleView::paintEvent(QPaintEvent*) {
    if (drawn_.empty()) return;
    QPainter painter(this);
    paintPetBubble(painter, QRectF(rect()), drawn_, size_, shown());
}

PetPanel::PetPanel(PetWindowController& owner, const Clock& clock, bool translucent, double size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      owner_(&owner), translucent_(translucent), size_(size) {
    setObjectName(QStringLiteral("tockaPet"));
    setWindowTitle(QStringLiteral("tocka companion"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
    setAttribute(Qt::WA_NoSystemBackground, translucent_);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    view_ = new CompanionView(clock, this);
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_->setSquareSize(size);
    bubble_ = new PetBubbleView(this, clock, translucent_);
    // A fading bubble still counts as visible and keeps taking pointer input; this gives its area
    // back once it has gone.
    connect(bubble_, &PetBubbleView::gone, this, &PetPanel::updateInputShape);
    setFixedSize(panelSize(size));
    layoutChildren();
    moveSettle_.setSingleShot(true);
    moveSettle_.setInterval(kMoveSettleMs);
    connect(&moveSettle_, &QTimer::timeout, this, [this] {
        // A button held on the square without a drag yet keeps the move from being reported. Once
        // a drag starts pressed_ is false, so the end of a window manager's move is noticed here
        // even if no release arrives.
        if (!pressed_ && owner_) owner_->panelMoved();
    });
    reshapeSoon_.setSingleShot(true);
    reshapeSoon_.setInterval(0);
    connect(&reshapeSoon_, &QTimer::timeout, this, &PetPanel::reshape);
    if (!translucent_)
        connect(view_, &CompanionView::painted, this, [this] {
            if (!reshaping_) reshapeSoon_.start(); // the drawing made for the shape itself is no new frame
        });
}

QSize PetPanel::panelSize(double size) {
    return {static_cast<int>(std::lround(size * 2.2)), static_cast<int>(std::lround(size * 1.9))};
}

void PetPanel::setCompanionSize(double size) {
    if (size_ == size) return;
    size_ = size;
    view_->setSquareSize(size);
    setFixedSize(panelSize(size));
    layoutChildren();
    if (bubble_->line()) setBubble(bubble_->line());
    updateInputShape();
}

// At size 96 the panel is 211 by 182, so the square starts at x = (211 - 96) / 2 = 57 and y = 182
// - 96 = 86.
QRect PetPanel::squareRect() const {
    const int s = static_cast<int>(std::lround(size_));
    return {(width() - s) / 2, height() - s, s, s};
}

void PetPanel::layoutChildren() { view_->setGeometry(rect()); }

void PetPanel::setBubble(const std::optional<std::string>& line) {
    if (line) {
        const QSizeF wanted = petBubbleSize(*line, size_);
        // The height left above the square, less a gap of 6% of the size. At 96 that is 182 - 96 -
        // 5.76 = 80.24; a bubble 30 high gets top = floor(50.24) = 50 and ends 6 pixels above the
        // square.
        const double room = height() - size_ - 0.06 * size_;
        const QSize bubbleSize(static_cast<int>(std::ceil(std::min<double>(wanted.width(), width()))),
                               static_cast<int>(std::ceil(std::min(wanted.height(), std::max(0.0, room)))));
        const int top = static_cast<int>(std::floor(room - bubbleSize.height()));
        bubble_->setGeometry((width() - bubbleSize.width()) / 2, std::max(0, top), bubbleSize.width(), bubbleSize.height());
    }
    bubble_->setLine(line, size_);
    bubble_->raise();
    updateInputShape();
    if (!translucent_) reshapeSoon_.start();
}

void PetPanel::applyDesktopStates(bool above) {
    if (QWindow* w = windowHandle()) setX11PanelStates(w, above);
    updateInputShape();
    if (!translucent_) reshapeSoon_.start();
}

void PetPanel::updateInputShape() {
    QRegion input(squareRect());
    if (bubble_->isVisible()) input |= bubble_->geometry();
    if (QWindow* w = windowHandle(); w && isVisible()) setX11InputShape(w, input);
}

// Without a compositor: the panel shows only what is drawn on it.
void PetPanel::reshape() {
    const qreal ratio = devicePixelRatioF();
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // The children one by one: the panel's own drawing is clipped to the shape it has now, and
    // the figure may have moved past it.
    reshaping_ = true;
    for (QWidget* child : {static_cast<QWidget*>(view_), static_cast<QWidget*>(bubble_)})
        if (child->isVisible()) child->render(&image, child->pos(), QRegion(), QWidget::DrawChildren);
    reshaping_ = false;
    // Works in device pixels; the loop below turns them into logical ones. toAlignedRect() rounds
    // outwards, so no drawn pixel is cut off: at ratio 1.5 a device pixel at x = 1 covers 0.67 to
    // 1.33 and becomes logical 0 to 2.
    QRegion device = pixelRegion(image, image.rect(), QPoint(), kShapeAlphaThreshold);
    QRegion logical;
    for (const QRect& r : device)
        logical |= QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio).toAlignedRect();
    if (logical.isEmpty()) logical = QRegion(squareRect());
    if (logical == shape_) return;
    shape_ = logical;
    setMask(shape_);
}

void PetPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !squareRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A drag starts once the pointer moves: a plain click moves nothing (a window manager's move
    // asked for after a quick release would follow the pointer until the next click).
    pressed_ = true;
    pressAt_ = event->globalPosition().toPoint();
}

void PetPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (followGrab_ && (event->buttons() & Qt::LeftButton)) {
        move(global - *followGrab_);
        return;
    }
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (global - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressed_ = false;
        QWindow* w = windowHandle();
        if (w && w->startSystemMove()) return; // the window manager moves it; the move ends when it stops
        // Measured from the press, not from the current pointer, so the panel catches up the
        // distance that started the drag. Pressed at (500, 400) with the panel at (450, 300), the
        // offset is (50, 100); a pointer now at (510, 400) puts the panel at (460, 300).
        followGrab_ = pressAt_ - pos();
        move(global - *followGrab_);
        return;
    }
    if (owner_) owner_->pointerOverPanel(event->position());
}

void PetPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && (followGrab_ || pressed_)) {
        const bool moved = followGrab_.has_value();
        followGrab_.reset();
        pressed_ = false;
        if (moved && owner_) owner_->panelMoved();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PetPanel::enterEvent(QEnterEvent* event) {
    if (owner_) owner_->pointerOverPanel(event->position());
    QWidget::enterEvent(event);
}

void PetPanel::leaveEvent(QEvent* event) {
    if (owner_) owner_->pointerOverPanel(std::nullopt);
    QWidget::leaveEvent(event);
}

void PetPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Each move restarts the wait, so panelMoved() runs once the panel has stayed put for
    // kMoveSettleMs, whoever moved it.
    moveSettle_.start();
}

void PetPanel::keyPressEvent(QKeyEvent* event) {
    // The panel never takes focus; nothing to do with keys.
    QWidget::keyPressEvent(event);
}

} // namespace tocka
