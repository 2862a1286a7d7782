/*
 * Switches the cursor spotlight on and off and keeps one of two displays, the dimming overlay or
 * the magnifier lens, at the pointer. The button, hot key, menu item and recording events lead to
 * turnOn() and turnOff(), and apply() turns the stored settings into what is shown. Pointer moves
 * reach the display through pointerMoved(), or go straight to the lens through a taker set on the
 * listener. activeMode_ holds the mode in effect, which can differ from the stored one, and
 * active_ guards the steps against late calls.
 */
#include "app/tools/cursor_spotlight/cursor_spotlight_tool.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPointer>

#include "app/recorder/recorder_tool_menu_item.h"
#include "app/shell/app_services.h"
#include "app/shell/hot_key_center.h"
#include "app/shell/notification_bus.h"
#include "app/tools/cursor_spotlight/cursor_spotlight_pane.h"
#include "app/tools/cursor_spotlight/magnifier_lens.h"
#include "app/tools/cursor_spotlight/spotlight_overlay.h"
#include "platform/linux/x11_compositor.h"
#include "platform/linux/xcb_screen_capture.h"
#include "platform/ports/screen_capture.h"
#include "platform/ports/screens.h"

namespace tocka {

CursorSpotlightTool& CursorSpotlightTool::shared() {
    static CursorSpotlightTool* tool = new CursorSpotlightTool(Services{
        []() -> HotKeyCenter& { return HotKeyCenter::shared(); },
        []() -> NotificationBus& { return NotificationBus::shared(); },
        []() -> Screens& { return AppServices::shared().screens(); },
        []() -> PointerMotion* { return AppServices::shared().pointerMotion(); },
        []() -> ScreenCapture* {
            static XcbScreenCapture* capture = new XcbScreenCapture;
            return capture;
        },
        [] { return QPointF(QCursor::pos()); },
        {},
    });
    return *tool;
}

CursorSpotlightTool::CursorSpotlightTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Cursor spotlight", "smallcircle.filled.circle",
                 "Dim everything except the area around your cursor; it shows in recordings.", ToolCategory::capture}),
      settings(kID, CursorSpotlightSettings{}, std::move(store)), services_(std::move(services)) {}

SpotlightOverlay& CursorSpotlightTool::spotlight() {
    if (!spotlight_) spotlight_ = std::make_unique<SpotlightOverlay>(services_.screens(), services_.compositorActive);
    return *spotlight_;
}

MagnifierLens& CursorSpotlightTool::lens() {
    if (!lens_) lens_ = std::make_unique<MagnifierLens>(services_.screens(), services_.capture, services_.compositorActive);
    return *lens_;
}

// Stops listening before the members go, since the taker may feed the lens from another thread.
// The links are cut here because QObject's own destructor would cut them only after this class's
// members are destroyed.
CursorSpotlightTool::~CursorSpotlightTool() {
    listening_.reset();
    QObject::disconnect(motionLink_);
    QObject::disconnect(screensLink_);
}

void CursorSpotlightTool::start() {
    if (started_) return;
    started_ = true;
    QPointer<CursorSpotlightTool> self(this);
    settings.subscribe(this, [self](const CursorSpotlightSettings& value) {
        if (!self) return;
        // An unset record means no key was handed on yet, so the first value passes even without a
        // hot key. The record is updated before the queued call runs, so equal values arriving
        // meanwhile do not queue again.
        if (!self->registeredHotKey_ || *self->registeredHotKey_ != value.hotKey) {
            self->registeredHotKey_ = value.hotKey;
            // Registered from the event loop: the box tells its receivers before it holds the record.
            QMetaObject::invokeMethod(
                self,
                [self, spec = value.hotKey] {
                    if (self)
                        self->services_.hotKeys().registerHotKey(kHotKeyID, spec, [self] {
                            if (self) self->toggle();
                        });
                },
                Qt::QueuedConnection);
        }
        // The first value is the one applied at turn-on; equal ones change nothing.
        if (!self->appliedSettings_) {
            self->appliedSettings_ = value;
            return;
        }
        // A change to any compared field queues apply(), which reads the settings again when it
        // runs. Two quick changes thus both apply the newest value, and nothing happens while the
        // tool is off.
        if (*self->appliedSettings_ == value) return;
        self->appliedSettings_ = value;
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self) self->apply();
            },
            Qt::QueuedConnection);
    });
    // Quitting while on takes the lens's reading thread and window away first.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { turnOff(); });
    NotificationBus& bus = services_.bus();
    bus.observe(QString::fromLatin1(NotificationBus::recordingWillStart), this,
                [this](const BusNotification&) { turnOnForRecording(); });
    bus.observe(QString::fromLatin1(NotificationBus::recordingEnded), this,
                [this](const BusNotification&) { turnOffAfterRecording(); });
}

std::optional<QString> CursorSpotlightTool::hotKeyRefusal() const {
    if (!settings.value().hotKey) return std::nullopt;
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(kHotKeyID);
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

bool CursorSpotlightTool::ringOnly() const {
    // An unset compositorActive service falls back to asking the desktop directly.
    return !(services_.compositorActive ? services_.compositorActive() : compositorRunning());
}

Availability CursorSpotlightTool::captureAvailable() const {
    // A missing capture service and one that returns null both become a refusal with a reason,
    // which apply() puts into its message.
    ScreenCapture* capture = services_.capture ? services_.capture() : nullptr;
    if (!capture) return Availability::no(QStringLiteral("No screen capture is available."));
    return capture->available();
}

QWidget* CursorSpotlightTool::makeSettingsPane() { return new CursorSpotlightPane(*this); }

QList<QAction*> CursorSpotlightTool::menuItems() {
    QPointer<CursorSpotlightTool> self(this);
    // The check mark is taken from active_ at the moment the items are made.
    return {new RecorderToolMenuItem(QStringLiteral("Cursor Spotlight"), active_ ? Qt::Checked : Qt::Unchecked, [self] {
        if (self) self->toggle();
    })};
}

void CursorSpotlightTool::setLensError(const std::optional<QString>& error) {
    // Equal values return early, so repeated reports of one problem do not refresh the page again.
    if (lensError_ == error) return;
    lensError_ = error;
    emit changed();
}

void CursorSpotlightTool::turnOn() {
    if (active_) return;
    // Must come before apply() and pointerMoved(), which return at once while the tool is off.
    active_ = true;
    apply();
    if (PointerMotion* motion = services_.motion ? services_.motion() : nullptr) {
        // Drops any earlier link, so one move is not handled twice.
        QObject::disconnect(motionLink_);
        motionLink_ = connect(motion, &PointerMotion::moved, this, [this](QPointF pixels) {
            const QList<ScreenInfo> screens = services_.screens().screens();
            for (const ScreenInfo& screen : screens)
                if (QRectF(screen.pixelFrame()).contains(pixels)) {
                    pointerMoved(screen.pointFromPixels(pixels));
                    return;
                }
            // A position outside all screens is converted by the first one rather than dropped.
            if (!screens.isEmpty()) pointerMoved(screens.first().pointFromPixels(pixels));
        });
        listening_ = motion->listen();
        // apply() ran before this listener existed, so its taker has to be set now.
        followPointer();
    }
    // Monitors added, removed or moved while on: the windows are made again for them.
    QObject::disconnect(screensLink_);
    screensLink_ = connect(&services_.screens(), &Screens::changed, this, [this] { apply(); });
    emit changed();
}

void CursorSpotlightTool::turnOff() {
    if (!active_) return;
    // Cleared first, so a move or a queued apply() that still arrives cannot bring a display back.
    active_ = false;
    // Forgets that a recording turned the tool on. If the user turns it off and on again while
    // recording, the end of the recording then leaves it on.
    turnedOnForRecording_ = false;
    // Ends the listener before the lens is hidden, because its taker may still be passing
    // positions to the lens.
    listening_.reset();
    QObject::disconnect(motionLink_);
    QObject::disconnect(screensLink_);
    spotlight().hide();
    lens().hide();
    emit changed();
}

void CursorSpotlightTool::toggle() {
    if (active_) turnOff();
    else turnOn();
}

void CursorSpotlightTool::apply() {
    if (!active_) return;
    const CursorSpotlightSettings value = settings.value();
    // Stored values may lie outside the allowed ranges; the clamped ones go to the displays and
    // the settings stay untouched.
    const double radius = SpotlightGeometry::clampRadius(value.radius);
    const double dim = SpotlightGeometry::clampDim(value.dim);
    const double zoom = SpotlightGeometry::clampZoom(value.zoom);
    std::optional<QString> error;
    // Starts from the stored mode each time, so the magnifier is tried again on the next apply()
    // after a fallback.
    activeMode_ = value.mode;
    if (activeMode_ == SpotlightMode::magnifier) {
        const Availability capture = captureAvailable();
        if (!capture) {
            error = QStringLiteral("The magnifier cannot read the screen: ") + capture.reason +
                    QStringLiteral(" Showing the spotlight instead.");
            activeMode_ = SpotlightMode::spotlight;
        }
    }
    // Runs before the lens is presented, so it clears an old error without wiping one the lens
    // reports while starting.
    setLensError(error);
    if (activeMode_ == SpotlightMode::magnifier) {
        // The other display is hidden first, so the two are not shown together.
        spotlight().hide();
        lens().radius = radius;
        lens().zoom = zoom;
        QPointer<CursorSpotlightTool> self(this);
        // The lens may report later, hence the QPointer. An empty problem clears the stored error.
        lens().onError = [self](const std::optional<QString>& problem) {
            if (self) self->setLensError(problem);
        };
        if (!lens().hasWindow()) lens().makeWindow();
        lens().present();
    } else {
        lens().hide();
        spotlight().show(radius, dim);
    }
    // The mode may just have changed, and with it who should receive the positions.
    followPointer();
    // Places the display at the pointer at once instead of waiting for the next move. This
    // position is passed on without the pixel conversion that motion events need.
    if (services_.pointer) pointerMoved(services_.pointer());
    emit changed();
}

void CursorSpotlightTool::followPointer() {
    // A lens that is a window of its own takes the pointer's positions on the watch's thread:
    // the main thread does not wake for them.
    PointerMotion::Taker taker;
    // In spotlight mode the taker stays empty, which replaces one left from the lens when the mode
    // changes while on.
    if (activeMode_ == SpotlightMode::magnifier) taker = lens().follower();
    listening_.setTaker(std::move(taker));
}

void CursorSpotlightTool::pointerMoved(QPointF point) {
    if (!active_) return;
    if (activeMode_ == SpotlightMode::magnifier) lens().update(point);
    else spotlight().update(point);
}

void CursorSpotlightTool::turnOnForRecording() {
    // If the user already turned the tool on, the flag stays false and the end of the recording
    // does not turn it off.
    if (!settings.value().autoWhileRecording || active_) return;
    turnedOnForRecording_ = true;
    turnOn();
}

void CursorSpotlightTool::turnOffAfterRecording() {
    // Acts only when a recording turned the tool on and nobody has turned it off since.
    if (!turnedOnForRecording_) return;
    turnedOnForRecording_ = false;
    turnOff();
}

} // namespace tocka
