/*
 * Lets the user drag out a rectangle on overlay windows, one per screen, and hands the result to a
 * completion. The controller's begin() makes the views; a view turns mouse moves into a rectangle
 * and reports it on release, or nothing on Escape, through onFinish. That leads to finish(), which
 * closes all the views before it calls the completion. Hover events go back to the controller too,
 * so that the input grab can follow the pointer between screens. Each view paints either a still
 * of its screen or a transparent background beneath the dimming.
 */
#include "app/recorder/area_selection.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "app/settings/controls/brand_colors.h"
#include "core/recorder/capture_geometry.h"
#include "platform/ports/screen_capture.h"

namespace tocka {

namespace {

CaptureGeometry::Point point(QPointF p) { return {p.x(), p.y()}; }

QFont labelFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(18);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// Without a still the window has to be translucent, so the real screen shows through. It bypasses
// the X11 window manager, which then gives it no focus, hence the explicit grabs in grabInput().
// It deletes itself on close, so the controller must check its pointers before use.
SelectionView::SelectionView(const ScreenInfo& screen, QImage still, QWidget* parent, AreaSelectionLook look)
    : QWidget(parent), screen_(screen), still_(std::move(still)), look_(std::move(look)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    if (still_.isNull()) setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(look_.title);
    setAccessibleName(look_.pills ? look_.hint : look_.title);
    setAccessibleDescription(look_.hint);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves with no button pressed wouldn't arrive, and onHover depends on them.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setGeometry(screen.frame);
}

void SelectionView::mousePressEvent(QMouseEvent* event) {
    origin_ = event->position();
    current_.reset(); // the earlier rectangle stays drawn until the next drag
}

void SelectionView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) {
        if (onHover) onHover(event->globalPosition().toPoint());
        return;
    }
    if (!origin_) return;
    const CaptureGeometry::Rect r = CaptureGeometry::dragRect(
        point(*origin_), point(event->position()), CaptureGeometry::Rect{0, 0, double(width()), double(height())});
    current_ = QRect(int(r.x), int(r.y), int(r.width), int(r.height));
    if (look_.pills)
        setAccessibleName(current_->isEmpty() ? look_.hint
                                              : QStringLiteral("%1 \u00D7 %2").arg(current_->width()).arg(current_->height()));
    update();
}

// The press has cleared current_, so a click with no move before the release reports no rectangle,
// just as Escape does.
void SelectionView::mouseReleaseEvent(QMouseEvent*) { report(current_); }

void SelectionView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        report(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Grabs at once and also watches the native window: X11 refuses a grab for a window that isn't
// viewable yet, so eventFilter() tries again when the window is exposed, for as long as
// holdsInput_ is set.
void SelectionView::holdInput() {
    holdsInput_ = true;
    if (QWindow* window = windowHandle()) {
        window->removeEventFilter(this);
        window->installEventFilter(this);
    }
    grabInput();
}

void SelectionView::releaseInput() {
    holdsInput_ = false;
    inputGranted_ = false;
    releaseMouse();
    releaseKeyboard();
}

void SelectionView::grabInput() {
    grabMouse(cursor());
    grabKeyboard();
    if (QWindow* window = windowHandle())
        inputGranted_ = window->setKeyboardGrabEnabled(true) && window->setMouseGrabEnabled(true);
    activateWindow();
    setFocus();
}

bool SelectionView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && holdsInput_ && watched == windowHandle() && windowHandle()->isExposed())
        grabInput();
    return QWidget::eventFilter(watched, event);
}

void SelectionView::report(std::optional<QRect> rect) {
    // Calls a copy, because the handler leads to closeViews(), which sets onFinish to null. Called
    // directly, the function would be destroyed while still running, along with the screen it
    // captured.
    if (auto finish = onFinish) finish(rect);
}

void SelectionView::paintStill(QPainter& painter) const {
    if (!still_.isNull()) {
        painter.drawImage(rect(), still_);
    } else {
        // Source mode replaces the pixels; in the usual mode, painting with a transparent colour
        // would change nothing. The mode is set back so that the shade and text drawn later blend.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void SelectionView::paintDimmedBackground(QPainter& painter, double dim) const {
    paintStill(painter);
    QColor shade(Qt::black);
    shade.setAlphaF(float(dim));
    painter.fillRect(rect(), shade);
}

QFont SelectionView::pillFont() const {
    QFont font = this->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    return font;
}

void SelectionView::drawHintPill(QPainter& painter, const QString& text, QPointF centre) const {
    painter.save();
    painter.setFont(pillFont());
    const QFontMetricsF metrics(painter.font());
    const double tw = metrics.horizontalAdvance(text), th = metrics.height();
    // The padding is 14 at each side and 8 above and below: a text of 200 by 20 gets a pill of 228
    // by 36.
    const QRectF pill(centre.x() - tw / 2 - 14, centre.y() - th / 2 - 8, tw + 28, th + 16);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
    painter.drawRoundedRect(pill, 10, 10);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(pill.x() + 14, pill.y() + 8 + metrics.ascent()), text);
    painter.restore();
}

void SelectionView::paintPillLook(QPainter& painter) {
    if (!current_ || current_->isEmpty()) {
        paintDimmedBackground(painter, look_.dim);
        drawHintPill(painter, look_.hint, QRectF(rect()).center());
        return;
    }
    // Everything but the selection is dimmed, so the area shows as it is.
    if (!still_.isNull()) painter.drawImage(rect(), still_);
    else {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    QColor shade(Qt::black);
    shade.setAlphaF(float(look_.dim));
    for (const QRect& part : QRegion(rect()).subtracted(QRegion(*current_))) painter.fillRect(part, shade);
    painter.setPen(QPen(brandOrange(), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its line, so the line is moved out by 1 to keep the border
    // off the selected area.
    painter.drawRect(QRectF(*current_).adjusted(-1, -1, 1, 1));

    const QString size = QStringLiteral("%1 \u00D7 %2").arg(current_->width()).arg(current_->height());
    painter.setFont(pillFont());
    const QFontMetricsF metrics(painter.font());
    const double tw = metrics.horizontalAdvance(size), th = metrics.height();
    const double below = current_->y() + current_->height() + 8;
    // The size goes below the selection if it fits, otherwise inside its lower edge. With a height
    // of 1080, a selection ending at 1070 and text 20 high, below is 1078 and would reach 1102, so
    // the box starts at 1040.
    const double y = below + th + 4 <= height() ? below : current_->y() + current_->height() - th - 4 - 6;
    const QRectF box(current_->x(), y, tw + 12, th + 4);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
    painter.drawRoundedRect(box, 5, 5);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(box.x() + 6, box.y() + 2 + metrics.ascent()), size);
}

void SelectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (look_.pills) {
        paintPillLook(painter);
        return;
    }
    paintStill(painter);
    QColor dim(Qt::black);
    dim.setAlphaF(float(look_.dim));
    if (current_) {
        // Everything but the selection is dimmed, so the area shows as it is.
        QRegion outside = QRegion(rect()).subtracted(QRegion(*current_));
        for (const QRect& part : outside) painter.fillRect(part, dim);
        painter.setPen(QPen(brandOrange(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(*current_).adjusted(-1, -1, 1, 1));
    } else {
        painter.fillRect(rect(), dim);
    }
    painter.setFont(labelFont(font()));
    painter.setPen(Qt::white);
    const QFontMetrics metrics(painter.font());
    if (current_) {
        const QString size = QStringLiteral("%1 × %2").arg(current_->width()).arg(current_->height());
        // bottom() is the last row inside the rectangle, hence the 1. A selection ending at 1070
        // in a view 1080 high would put the baseline at 1096, so it is held at 1076.
        const int baseline = std::min(current_->bottom() + 1 + 26, height() - 4);
        painter.drawText(QPoint(current_->left() + 6, baseline), size);
    } else {
        const QString hint = hintText();
        painter.drawText(QPoint(width() / 2 - metrics.horizontalAdvance(hint) / 2, height() / 2), hint);
    }
}

// The screens and the capture are not owned and must outlive the controller. The capture may be
// null, and an empty compositor function counts as a compositor being present.
AreaSelectionController::AreaSelectionController(Screens& screens, ScreenCapture* capture,
                                                 std::function<bool()> compositor, QObject* parent,
                                                 AreaSelectionLook look)
    : QObject(parent), screens_(screens), capture_(capture), compositor_(std::move(compositor)), look_(std::move(look)) {}

AreaSelectionController::~AreaSelectionController() { closeViews(); }

std::vector<SelectionView*> AreaSelectionController::views() const {
    std::vector<SelectionView*> out;
    for (const auto& view : views_)
        if (view) out.push_back(view.data());
    return out;
}

// A call during an active selection is ignored, and its completion is dropped without being
// called.
void AreaSelectionController::begin(Completion completion) {
    if (active()) return;
    completion_ = std::move(completion);
    const bool composited = !compositor_ || compositor_();
    QPointer<AreaSelectionController> self(this);
    for (const ScreenInfo& screen : screens_.screens()) {
        QImage still;
        if (!composited && capture_) {
            // Read in device pixels, drawn over the screen's points.
            auto grabbed = capture_->grab(screen.pixelFrame(), false);
            if (auto* image = std::get_if<QImage>(&grabbed)) still = *image;
            if (still.isNull()) {
                // A failed grab becomes a black picture, since a null still would make the view
                // choose a translucent window, which needs a compositor.
                still = QImage(screen.pixelFrame().size(), QImage::Format_RGB32);
                still.fill(Qt::black);
            }
        }
        auto* view = new SelectionView(screen, still, nullptr, look_);
        view->onFinish = [self, screen](std::optional<QRect> rect) {
            if (self) self->finish(screen, rect);
        };
        view->onHover = [self](QPoint global) {
            if (self) self->moveGrabTo(global);
        };
        view->show();
        view->raise();
        view->activateWindow();
        views_.push_back(view);
    }
    if (views_.empty()) {
        Completion done = std::move(completion_);
        if (done) done(std::nullopt);
        return;
    }
    moveGrabTo(QCursor::pos());
}

void AreaSelectionController::moveGrabTo(QPoint global) { moveOverlayGrabTo(views_, global); }

void AreaSelectionController::closeViews() {
    for (const auto& view : views_) {
        if (!view) continue;
        // The handlers are cleared first, so nothing that happens during closing can report back;
        // the grabs are given up while the window still exists.
        view->onFinish = nullptr;
        view->onHover = nullptr;
        view->releaseInput();
        view->close();
    }
    views_.clear();
}

// The rectangle is in the view's own coordinates, so it counts from the screen's corner and not
// the desktop's. One that pickedArea() turns down for the minimum side ends like a cancelled
// selection.
void AreaSelectionController::finish(const ScreenInfo& screen, std::optional<QRect> rect) {
    closeViews();
    Completion done = std::move(completion_);
    // The completion is taken out before it is called, and no member is touched afterwards, so it
    // may start another selection or delete the controller.
    completion_ = nullptr;
    std::optional<CaptureGeometry::Rect> picked;
    if (rect) picked = CaptureGeometry::Rect{double(rect->x()), double(rect->y()), double(rect->width()), double(rect->height())};
    picked = CaptureGeometry::pickedArea(picked, look_.minimumSide);
    if (!done) return;
    if (!picked) {
        done(std::nullopt);
        return;
    }
    done(Result{screen, QRect(int(picked->x), int(picked->y), int(picked->width), int(picked->height))});
}

} // namespace tocka
