/*
 * Counts 3, 2, 1 in a round window by chaining single-shot timers. Starting places the window and
 * shows 3; each tick then sets the next number and arms the next timer, until the last one closes
 * the window and arms a short final delay. The completion is moved along from timer to timer. Each
 * timer has the controller as its context, so destroying the controller ends the chain without the
 * completion.
 */
#include "app/recorder/countdown.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "app/settings/controls/brand_colors.h"
#include "core/recorder/capture_geometry.h"

namespace tocka {

namespace {


QString accessibleText(int value) { return QStringLiteral("Recording starts in %1").arg(value); }

} // namespace

CountdownView::CountdownView(bool translucent, QWidget* parent) : QWidget(parent), translucent_(translucent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                   Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set before the window is first shown; paintEvent reads the same flag to decide whether it
    // must fill the corners itself.
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Countdown"));
    setFixedSize(CountdownController::kSide, CountdownController::kSide);
    setAccessibleName(accessibleText(value_));
}

void CountdownView::setValue(int value) {
    value_ = value;
    setAccessibleName(accessibleText(value));
    update();
}

void CountdownView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!translucent_) painter.fillRect(rect(), QColor(24, 24, 24)); // no compositor: a plain square behind
    QColor disc(Qt::black);
    disc.setAlphaF(0.7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(rect()));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brandOrange(), 6));
    // The 6-point pen is centred on a path 8 points in, so the ring covers 5 to 11 points from the
    // edge.
    painter.drawEllipse(QRectF(rect()).adjusted(8, 8, -8, -8));
    QFont number = font();
    number.setPointSizeF(88);
    number.setWeight(QFont::Black);
    painter.setFont(number);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(value_));
}

CountdownController::CountdownController(std::function<bool()> compositor, QObject* parent)
    : QObject(parent), compositor_(std::move(compositor)) {}

// The view has no parent, so it is deleted here if a countdown is still up.
CountdownController::~CountdownController() { delete window_.data(); }

void CountdownController::run(const QRect& screen, const std::optional<QRect>& area, std::function<void()> completion) {
    std::optional<CaptureGeometry::Rect> local;
    if (area) local = CaptureGeometry::Rect{double(area->x()), double(area->y()), double(area->width()), double(area->height())};
    const CaptureGeometry::Point centre = CaptureGeometry::countdownCentre(
        CaptureGeometry::Rect{double(screen.x()), double(screen.y()), double(screen.width()), double(screen.height())},
        local);
    delete window_.data();
    // With no compositor function given, translucency is assumed to work.
    auto* view = new CountdownView(!compositor_ || compositor_());
    // Half the side back from the rounded centre gives the corner: a centre of (960, 540) puts it
    // at (870, 450).
    view->move(int(std::lround(centre.x)) - kSide / 2, int(std::lround(centre.y)) - kSide / 2);
    view->setValue(3);
    view->show();
    view->raise();
    window_ = view;
    QPointer<CountdownController> self(this);
    QTimer::singleShot(kStepMs, this, [self, completion = std::move(completion)]() mutable {
        // 3 is already showing, so the first tick brings 2.
        if (self) self->tick(2, std::move(completion));
    });
}

// The calls run tick(2), tick(1), tick(0); the last one shows no number and falls through to the
// closing part.
void CountdownController::tick(int next, std::function<void()> completion) {
    QPointer<CountdownController> self(this);
    if (next >= 1) {
        if (window_) window_->setValue(next);
        QTimer::singleShot(kStepMs, this, [self, next, completion = std::move(completion)]() mutable {
            if (self) self->tick(next - 1, std::move(completion));
        });
        return;
    }
    if (window_) {
        window_->hide();
        // Deletion waits for the event loop, while window() is empty from the next statement on,
        // before the completion runs.
        window_->deleteLater();
    }
    window_ = nullptr;
    QTimer::singleShot(kCompletionDelayMs, this, [completion = std::move(completion)] {
        if (completion) completion();
    });
}

} // namespace tocka
