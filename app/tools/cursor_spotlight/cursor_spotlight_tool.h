#pragma once
// The cursor spotlight: while on, every screen is dimmed except a circle that follows the pointer
// (SpotlightOverlay), or a round lens beside the pointer magnifies the screen around it
// (MagnifierLens). On and off from its status-menu item, its global hot key
// ("cursor-spotlight.toggle"), the pane's button, or a recording of tocka's when
// autoWhileRecording is set: a recording's start turns it on and that recording's end turns it
// off again, unless the user turned it on or off meanwhile. The state is not stored.
//
// Stored radius, dim and zoom are kept as they are; the overlay and the lens get them clamped to
// SpotlightGeometry's ranges. The pointer is followed through PointerMotion only while on.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QTimer>

#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/spotlight/cursor_spotlight_settings.h"
#include "platform/ports/pointer_motion.h"

namespace tocka {

class HotKeyCenter;
class MagnifierLens;
class NotificationBus;
class ScreenCapture;
class Screens;
class SpotlightOverlay;

class CursorSpotlightTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "cursor-spotlight";
    static constexpr const char* kHotKeyID = "cursor-spotlight.toggle";

    struct Services {
        std::function<HotKeyCenter&()> hotKeys;
        std::function<NotificationBus&()> bus;
        std::function<Screens&()> screens;
        // Where the pointer moves; none: only the pointer's place at each apply is used.
        std::function<PointerMotion*()> motion;
        std::function<ScreenCapture*()> capture;
        // The pointer now, in points of the desktop.
        std::function<QPointF()> pointer;
        // Whether translucent windows work (empty: ask the X server).
        std::function<bool()> compositorActive;
    };

    static CursorSpotlightTool& shared();

    explicit CursorSpotlightTool(Services services,
                                 std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                                 QObject* parent = nullptr);
    ~CursorSpotlightTool() override;

    void start() override;
    QWidget* makeSettingsPane() override;
    // "Cursor Spotlight", checked while on.
    QList<QAction*> menuItems() override;

    ToolSettings<CursorSpotlightSettings> settings;

    bool isActive() const { return active_; }
    const std::optional<QString>& lensError() const { return lensError_; }
    SpotlightMode activeMode() const { return activeMode_; }
    bool turnedOnForRecording() const { return turnedOnForRecording_; }

    void turnOn();
    void turnOff();
    void toggle();
    // Shows the current mode with the current settings; nothing while off.
    void apply();
    void turnOnForRecording();
    void turnOffAfterRecording();
    // The pointer is at `point` (points of the desktop).
    void pointerMoved(QPointF point);

    // Made on first use: the desktop's screens are asked for only once the tool is used.
    SpotlightOverlay& spotlight();
    MagnifierLens& lens();
    std::optional<QString> hotKeyRefusal() const;
    HotKeyCenter& hotKeys() { return services_.hotKeys(); }
    // Whether the dimming can show, or only the ring (no compositor).
    bool ringOnly() const;
    Availability captureAvailable() const;

signals:
    // isActive, lensError or the mode shown changed.
    void changed();

private:
    void setLensError(const std::optional<QString>& error);
    // Hands the pointer to the lens on the watch's thread where the lens can take it there.
    void followPointer();

    Services services_;
    std::unique_ptr<SpotlightOverlay> spotlight_;
    std::unique_ptr<MagnifierLens> lens_;
    bool started_ = false;
    bool active_ = false;
    std::optional<QString> lensError_;
    bool turnedOnForRecording_ = false;
    SpotlightMode activeMode_ = SpotlightMode::spotlight;
    std::optional<std::optional<HotKeySpec>> registeredHotKey_;
    std::optional<CursorSpotlightSettings> appliedSettings_;
    PointerMotion::Listening listening_;
    QMetaObject::Connection motionLink_;
    QMetaObject::Connection screensLink_;
};

} // namespace tocka
