/*
 * Puts one overlay view on each screen and lets the user choose a desktop window with a click. A
 * view turns the pointer position into device pixels, looks the window up among its candidates and
 * reports through callbacks; the picker passes a highlight on to all the views, so a window that
 * spans two screens is tinted on both. A click and Escape both end in finish(), which closes the
 * views before it runs the completion.
 */
#include "app/tools/screenshot_studio/window_picker.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/settings/controls/brand_colors.h"
#include "core/click/ripple_look.h"
#include "platform/ports/screen_capture.h"
#include "render/screenshot/screenshot_renderer.h"

namespace tocka {

namespace {

constexpr double kPickerDim = 0.12;

AreaSelectionLook pickerLook() {
    AreaSelectionLook look;
    look.title = QStringLiteral("Capture a window");
    look.hint = WindowPickerView::hint();
    look.minimumSide = 0;
    look.dim = kPickerDim;
    look.pills = true;
    return look;
}

QString labelOf(const DesktopWindow& window) { return QString::fromStdString(CaptureWindowList::label(window)); }

} // namespace

WindowPickerView::WindowPickerView(const ScreenInfo& screen, QImage still, std::vector<DesktopWindow> candidates)
    : SelectionView(screen, std::move(still), nullptr, pickerLook()), candidates_(std::move(candidates)) {
    // The base class finishes with a rectangle, which has no meaning here, so whatever it hands
    // over is dropped and reported as no window.
    setCursor(Qt::PointingHandCursor);
    onFinish = [this](std::optional<QRect>) {
        if (auto pick = onPick) pick(std::nullopt); // Escape
    };
}

// Takes the screen's pixel origin off the frame, then divides by the scale. On a screen of scale 2
// whose pixels start at x 3840, a window at x 4040 that is 800 wide lands at 100 and is 400 wide.
// The result may reach past the view when the window does.
QRectF WindowPickerView::viewRect(const DesktopWindow& window) const {
    const ScreenInfo& s = screen();
    const QRect pixels = s.pixelFrame();
    const double k = s.scale;
    return {(window.frame.x - pixels.x()) / k, (window.frame.y - pixels.y()) / k, window.frame.width / k,
            window.frame.height / k};
}

std::optional<DesktopWindow> WindowPickerView::windowAt(QPointF global) const {
    const ScreenInfo& s = screen();
    const QRect pixels = s.pixelFrame();
    // The reverse of viewRect(): with that screen starting at 1920 in points, a global x of 2020
    // gives 3840 + 100 * 2 = 4040. The two origins are kept apart because points and pixels differ
    // by the scale.
    const ShotPoint device{pixels.x() + (global.x() - s.frame.x()) * s.scale, pixels.y() + (global.y() - s.frame.y()) * s.scale};
    return CaptureWindowList::windowAt(candidates_, device);
}

void WindowPickerView::setHighlighted(const std::optional<DesktopWindow>& window) {
    // Windows are compared by id alone. Mouse moves arrive far more often than the window changes,
    // so a repeat returns here without a repaint.
    const bool same = (!window && !highlighted_) || (window && highlighted_ && window->id == highlighted_->id);
    if (same) return;
    highlighted_ = window;
    setAccessibleName(window && !labelOf(*window).isEmpty() ? labelOf(*window) : hint());
    update();
}

void WindowPickerView::mousePressEvent(QMouseEvent* event) {
    // The callback is copied before the call: a pick ends in closeViews(), which sets onPick to
    // null, and the member must not be destroyed while it is running.
    if (auto pick = onPick) pick(windowAt(event->globalPosition()));
}

void WindowPickerView::mouseMoveEvent(QMouseEvent* event) {
    if (onHover) onHover(event->globalPosition().toPoint());
    if (onHighlight) onHighlight(windowAt(event->globalPosition()));
}

// The press has already picked, so the base class's own handling of the release must not run.
void WindowPickerView::mouseReleaseEvent(QMouseEvent*) {}

void WindowPickerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintDimmedBackground(painter, kPickerDim);
    if (!highlighted_) {
        drawHintPill(painter, hint(), QRectF(rect()).center());
        return;
    }
    const QRectF area = viewRect(*highlighted_);
    // The highlight goes to the views of all screens; one that the window does not reach stays
    // merely dimmed.
    if (!area.intersects(QRectF(rect()))) return;
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = ScreenshotRenderer::color(Brand::cobalt, 0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(area, 10, 10);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ScreenshotRenderer::color(Brand::cobalt), 3));
    // The pen is 3 wide and centred on its path, so an inset of 1.5 keeps the whole outline inside
    // the window's frame.
    painter.drawRoundedRect(area.adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
    const QString label = labelOf(*highlighted_);
    if (label.isEmpty()) return;
    // Plain text, cut to fit the window (a title may be very long).
    const QFontMetricsF metrics(pillFont());
    // Leaves 60 points beside the text but never less than 60 for it: a window 400 wide gives 340,
    // one 100 wide gives 60 and not 40.
    const double room = std::max(60.0, std::min(area.width(), double(width())) - 60);
    // Centred on the part seen in this view, so a window across two screens has its label readable
    // on each.
    drawHintPill(painter, metrics.elidedText(label, Qt::ElideRight, room), area.intersected(QRectF(rect())).center());
}

WindowPicker::WindowPicker(Screens& screens, ScreenCapture* capture, std::function<bool()> compositor, QObject* parent)
    : QObject(parent), screens_(screens), capture_(capture), compositor_(std::move(compositor)) {}

// Closes the overlays without running the completion.
WindowPicker::~WindowPicker() { closeViews(); }

std::vector<WindowPickerView*> WindowPicker::views() const {
    std::vector<WindowPickerView*> out;
    // The views are held by guarded pointers, so one destroyed elsewhere reads as null and is left
    // out.
    for (const auto& view : views_)
        if (view) out.push_back(view.data());
    return out;
}

void WindowPicker::begin(std::vector<DesktopWindow> candidates, Completion completion) {
    // While a pick is open, another request is dropped and its completion is not called.
    if (active()) return;
    completion_ = std::move(completion);
    const bool composited = !compositor_ || compositor_();
    QPointer<WindowPicker> self(this);
    for (const ScreenInfo& screen : screens_.screens()) {
        QImage still;
        // The screen is grabbed only when nothing composites the desktop, and before this screen's
        // overlay is shown, so that the overlay is not in its own picture. A failed grab leaves
        // the still null.
        if (!composited && capture_) {
            auto grabbed = capture_->grab(screen.pixelFrame(), false);
            if (auto* image = std::get_if<QImage>(&grabbed)) still = *image;
        }
        auto* view = new WindowPickerView(screen, still, candidates);
        view->onPick = [self](std::optional<DesktopWindow> window) {
            if (self) self->finish(std::move(window));
        };
        view->onHighlight = [self](std::optional<DesktopWindow> window) {
            if (self) self->highlight(window);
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
        finish(std::nullopt);
        return;
    }
    // The pointer may not move before the click, so the first highlight comes from where it is
    // now.
    const QPoint pointer = QCursor::pos();
    moveGrabTo(pointer);
    if (!views_.empty() && views_.front()) highlight(views_.front()->windowAt(pointer));
}

void WindowPicker::highlight(const std::optional<DesktopWindow>& window) {
    for (const auto& view : views_)
        if (view) view->setHighlighted(window);
}

void WindowPicker::moveGrabTo(QPoint global) { moveOverlayGrabTo(views_, global); }

void WindowPicker::closeViews() {
    for (const auto& view : views_) {
        if (!view) continue;
        // The callbacks go first, so that nothing that happens while a view closes can reach
        // finish() again. Escape also goes through onPick and falls silent with it.
        view->onPick = nullptr;
        view->onHighlight = nullptr;
        view->onHover = nullptr;
        view->releaseInput();
        view->close();
    }
    views_.clear();
}

void WindowPicker::finish(std::optional<DesktopWindow> window) {
    // The completion is taken out and the views are closed before it runs, so it can call begin()
    // again at once. No member is touched after the call, and a second finish() finds no
    // completion to run.
    Completion done = std::move(completion_);
    completion_ = nullptr;
    closeViews();
    if (done) done(std::move(window));
}

} // namespace tocka
