#include "app/tools/screenshot_studio/screenshot_capturer.h"

#include <utility>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "app/shell/click_through_overlay.h"
#include "core/screenshot/capture_window_list.h"
#include "platform/ports/screen_capture.h"
#include "platform/ports/screens.h"

namespace tocka {

namespace {

constexpr int kPollMs = 10;

// The port leaves the fourth byte of each pixel undefined; Qt reads it as alpha when the picture
// is drawn onto a transparent canvas, so it is made opaque once here. The grab is handed over,
// not shared: a second owner would make the writes below copy every pixel first.
QImage opaqueCapture(QImage image) {
    image = std::move(image).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] |= 0xFF000000u;
    }
    return image;
}
constexpr int kInputRetryMs = 50;

// tocka's windows that float above the others: the ripples, the glow, the pet, the camera bubble.
bool isFloating(const QWidget* widget) {
    if (!widget->isWindow() || !widget->isVisible()) return false;
    // The tray icon is the desktop's (embedded in its panel), not a window of ours to hide.
    if (QByteArray(widget->metaObject()->className()).contains("SystemTrayIcon")) return false;
    // Menus (the tray menu that started this capture may still be closing) are left alone.
    if (widget->windowType() == Qt::Popup || widget->inherits("QMenu")) return false;
    const Qt::WindowFlags flags = widget->windowFlags();
    const Qt::WindowType type = widget->windowType();
    return (flags & (Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput)) ||
           type == Qt::Tool || type == Qt::ToolTip || type == Qt::SplashScreen;
}

} // namespace

AreaSelectionLook ScreenshotCapturer::areaLook() {
    AreaSelectionLook look;
    look.title = QStringLiteral("Capture an area");
    look.hint = QStringLiteral("Drag to capture an area \u00B7 Esc to cancel");
    look.minimumSide = 4;
    look.dim = 0.3;
    look.pills = true;
    return look;
}

ScreenshotCapturer::ScreenshotCapturer(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      area_(new AreaSelectionController(*services_.screens, services_.capture, services_.compositor, this, areaLook())),
      picker_(new WindowPicker(*services_.screens, services_.capture, services_.compositor, this)) {}

ScreenshotCapturer::~ScreenshotCapturer() {
    if (hiding_) qApp->removeEventFilter(this);
}

void ScreenshotCapturer::capture(ScreenshotCaptureMode mode, Completion completion) {
    if (busy_) return; // the running capture goes on undisturbed
    busy_ = true;
    mode_ = mode;
    // A menu still open (the tray menu that started this) would take the overlay's keys and
    // clicks: it closes first.
    for (int guard = 0; guard < 8; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
    completion_ = std::move(completion);
    if (!services_.capture) {
        finish(QStringLiteral("There is no screen to capture."));
        return;
    }
    const Availability available = services_.capture->available();
    if (!available) {
        finish(available.reason);
        return;
    }
    switch (mode) {
    case ScreenshotCaptureMode::area: pickArea(); break;
    case ScreenshotCaptureMode::window: pickWindow(); break;
    case ScreenshotCaptureMode::screen: takeScreen(); break;
    }
}

void ScreenshotCapturer::watchInput(std::function<std::vector<SelectionView*>()> views,
                                    std::function<void()> cancel) {
    // An overlay that another program keeps from the keyboard or the pointer would show and take
    // nothing: once none of them has both after a while, it goes and the capture says why. (The
    // hot key that started this may hold the keyboard a moment, until its key is let go.)
    inputRefused_ = false;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QPointer<ScreenshotCapturer> self(this);
    auto check = std::make_shared<std::function<void()>>();
    *check = [self, views, cancel, started, check]() {
        if (!self || !self->busy_) return;
        const std::vector<SelectionView*> shown = views();
        if (shown.empty()) return; // ended already
        for (SelectionView* view : shown)
            if (view->inputGranted()) return;
        for (SelectionView* view : shown) view->retryInput();
        for (SelectionView* view : shown)
            if (view->inputGranted()) return;
        if (started->elapsed() >= kInputWaitMs) {
            self->inputRefused_ = true;
            cancel();
            return;
        }
        QTimer::singleShot(kInputRetryMs, self, [check] { (*check)(); });
    };
    QTimer::singleShot(kInputRetryMs, this, [check] { (*check)(); });
}

void ScreenshotCapturer::pickArea() {
    QPointer<ScreenshotCapturer> self(this);
    std::vector<quint32>* overlays = new std::vector<quint32>;
    area_->begin([self, overlays](std::optional<AreaSelectionController::Result> result) {
        std::unique_ptr<std::vector<quint32>> ids(overlays);
        if (!self) return;
        if (!result) {
            self->finish(self->inputRefused_ ? Outcome(inputHeldText()) : Outcome(std::monostate{}));
            return;
        }
        const ScreenInfo screen = result->screen;
        const QRect area = result->area;
        self->grabAfterSettling(*ids, true, [self, screen, area]() -> Outcome {
            return self ? self->grabArea(screen, area) : Outcome{};
        });
    });
    for (SelectionView* view : area_->views()) overlays->push_back(quint32(view->winId()));
    AreaSelectionController* area = area_;
    watchInput([area] { return area->views(); },
               [area] {
                   const std::vector<SelectionView*> views = area->views();
                   if (!views.empty() && views.front()->onFinish) views.front()->onFinish(std::nullopt);
               });
}

std::optional<ScreenInfo> ScreenshotCapturer::screenNamed(const ScreenInfo& wanted) const {
    for (const ScreenInfo& screen : services_.screens->screens())
        if (screen.name == wanted.name && screen.frame == wanted.frame) return screen;
    return std::nullopt;
}

ScreenshotCapturer::Outcome ScreenshotCapturer::grabArea(const ScreenInfo& chosen, const QRect& points) {
    const std::optional<ScreenInfo> screen = screenNamed(chosen);
    if (!screen) return noDisplayText();
    const QRect pixels = screen->pixelRect(points.translated(screen->frame.topLeft()));
    if (double(pixels.width()) * double(pixels.height()) > kMaximumMegapixels * 1e6) return tooLargeText();
    auto grabbed = services_.capture->grab(pixels, false);
    if (auto* error = std::get_if<QString>(&grabbed))
        return *error == QLatin1String("The area is not on the screen.") ? noDisplayText() : *error;
    return ScreenshotCapture{opaqueCapture(std::move(std::get<QImage>(grabbed))), screen->scale};
}

void ScreenshotCapturer::pickWindow() {
    const QPoint pointer = services_.pointer ? services_.pointer() : QPoint();
    double scale = 1;
    for (const ScreenInfo& screen : services_.screens->screens())
        if (screen.frame.contains(pointer)) scale = screen.scale;
    const std::vector<DesktopWindow> candidates = CaptureWindowList::capturable(services_.capture->windows(), scale);
    if (candidates.empty()) {
        finish(noWindowsText());
        return;
    }
    QPointer<ScreenshotCapturer> self(this);
    std::vector<quint32>* overlays = new std::vector<quint32>;
    picker_->begin(candidates, [self, overlays, scale](std::optional<DesktopWindow> window) {
        std::unique_ptr<std::vector<quint32>> ids(overlays);
        if (!self) return;
        if (!window) {
            self->finish(self->inputRefused_ ? Outcome(inputHeldText()) : Outcome(std::monostate{}));
            return;
        }
        const DesktopWindow chosen = *window;
        self->grabAfterSettling(*ids, true, [self, chosen, scale]() -> Outcome {
            if (!self) return {};
            if (chosen.frame.width * chosen.frame.height > kMaximumMegapixels * 1e6) return tooLargeText();
            auto grabbed = self->services_.capture->grabWindow(chosen);
            if (auto* error = std::get_if<QString>(&grabbed)) return *error;
            return ScreenshotCapture{opaqueCapture(std::move(std::get<QImage>(grabbed))), scale};
        });
    });
    for (WindowPickerView* view : picker_->views()) overlays->push_back(quint32(view->winId()));
    WindowPicker* picker = picker_;
    watchInput(
        [picker] {
            std::vector<SelectionView*> views;
            for (WindowPickerView* view : picker->views()) views.push_back(view);
            return views;
        },
        [picker] {
            const std::vector<WindowPickerView*> views = picker->views();
            if (!views.empty() && views.front()->onPick) views.front()->onPick(std::nullopt);
        });
}

void ScreenshotCapturer::takeScreen() {
    const QPoint pointer = services_.pointer ? services_.pointer() : QPoint();
    const QList<ScreenInfo> screens = services_.screens->screens();
    std::optional<ScreenInfo> under;
    for (const ScreenInfo& screen : screens)
        if (screen.frame.contains(pointer)) {
            under = screen;
            break;
        }
    if (!under && !screens.empty()) under = screens.front();
    if (!under) {
        finish(noDisplayText());
        return;
    }
    const ScreenInfo screen = *under;
    QPointer<ScreenshotCapturer> self(this);
    grabAfterSettling({}, false, [self, screen]() -> Outcome {
        return self ? self->grabArea(screen, QRect(QPoint(0, 0), screen.frame.size())) : Outcome{};
    });
}

void ScreenshotCapturer::grabAfterSettling(std::vector<quint32> overlays, bool alwaysSettle,
                                           std::function<Outcome()> grab) {
    hideFloatingWindows();
    for (const QPointer<QWidget>& widget : hidden_)
        if (widget && widget->internalWinId()) overlays.push_back(quint32(widget->internalWinId()));
    const bool settle = alwaysSettle || !overlays.empty() || fadedShowedSomething_;
    if (!settle) {
        finish(grab());
        return;
    }
    // Wait for the server to confirm every window is off the screen, then the settle time.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QPointer<ScreenshotCapturer> self(this);
    auto check = std::make_shared<std::function<void()>>();
    *check = [self, overlays, started, grab, check]() {
        if (!self) return;
        const int shown = self->services_.stillShown ? self->services_.stillShown(overlays) : 0;
        if (shown > 0 && started->elapsed() < kUnmapWaitMs) {
            QTimer::singleShot(kPollMs, self, [check] { (*check)(); });
            return;
        }
        QTimer::singleShot(kSettleMs, self, [self, grab]() {
            if (self) self->finish(grab());
        });
    };
    (*check)();
}

void ScreenshotCapturer::hideFloatingWindows() {
    hiding_ = true;
    // With a compositor the floating windows are made fully transparent rather than unmapped:
    // the ripple overlay stays mapped for good, click-through, and must come back exactly so.
    // Without one they are hidden.
    // A faded window that was clear for the settle time already (the ripple overlay between
    // ripples) leaves nothing on the screen to wait for.
    const bool composited = !services_.compositor || services_.compositor();
    fadedShowedSomething_ = false;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (isFloating(widget)) {
            if (composited) {
                const auto* quiet = dynamic_cast<const QuietOverlay*>(widget);
                if (!quiet || !quiet->quietFor(kSettleMs / 1000.0)) fadedShowedSomething_ = true;
                faded_.push_back({widget, widget->windowOpacity()});
                widget->setWindowOpacity(0.0);
            } else {
                hidden_.emplace_back(widget);
                widget->hide();
            }
        }
    qApp->installEventFilter(this);
}

bool ScreenshotCapturer::eventFilter(QObject* watched, QEvent* event) {
    // A floating window that shows up while the picture is taken (a release ripple drawn by a
    // window mapped for it) goes again.
    if (hiding_ && event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && isFloating(widget))
            QMetaObject::invokeMethod(widget, [widget] { widget->hide(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ScreenshotCapturer::restoreFloatingWindows() {
    if (!hiding_) return;
    hiding_ = false;
    qApp->removeEventFilter(this);
    for (const QPointer<QWidget>& widget : hidden_)
        if (widget) widget->show();
    hidden_.clear();
    for (const auto& [widget, opacity] : faded_)
        if (widget) widget->setWindowOpacity(opacity);
    faded_.clear();
}

void ScreenshotCapturer::finish(Outcome outcome) {
    restoreFloatingWindows();
    busy_ = false;
    Completion done = std::move(completion_);
    completion_ = nullptr;
    if (done) done(std::move(outcome));
}

} // namespace tocka
