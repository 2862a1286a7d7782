#pragma once
// The one object behind the top-centre panel. While "tool.notch-panel" says enabled it follows
// the pointer (PointerMotion, told the zone and the open panel's surroundings as its region, so
// positions elsewhere stay on the watching thread; nothing is watched while off); when the
// pointer rests 0.4 s in the hot zone at the top centre of the built-in (else the primary) monitor, it refreshes the
// panel's data and shows the panel 30 pt below the top without taking the keyboard; 0.3 s after
// the pointer leaves the panel and the zone with a 16 pt margin the panel hides.
//
// The panel's data: the current mode (kept from "tocka.modeChanged" and remembered under
// "tool.notch-panel.lastMode"), the last three clipboard texts and the track a media player
// announces, both refreshed at each show. Only the newest show's now-playing answer applies.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include "app/tools/tool_settings.h"
#include "core/foundation/clock.h"
#include "core/notch/notch_geometry.h"
#include "core/notch/notch_panel_settings.h"
#include "platform/ports/pointer_motion.h"
#include "platform/ports/screens.h"

namespace tocka {

class FocusTimerStarting;
class KeepAwakeController;
class NotchPanelWindow;
class NowPlayingReader;
class RecentClipboardProviding;

class NotchPanelController final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kToolID = "notch-panel";
    static constexpr const char* kLastModeKey = "tool.notch-panel.lastMode";
    static constexpr double kDwellSeconds = 0.4;
    // The re-check after entering the zone, for a pointer that rests without moving.
    static constexpr int kDwellCheckMs = 420;
    static constexpr int kHideDelayMs = 300;
    static constexpr double kKeepOpenMargin = 16;
    static constexpr double kGap = 6;
    // The panel's distance below the top when no top panel reserves room there.
    static constexpr double kFallbackInset = 24;
    static constexpr int kClipboardCount = 3;

    struct Services {
        std::function<PointerMotion&()> motion;
        std::function<Screens&()> screens;
        std::function<NowPlayingReader&()> nowPlaying;
        // The tool that knows recent clipboard texts; none when no tool does.
        std::function<RecentClipboardProviding*()> clipboardProvider;
        // The tool that starts focus timers; none when no tool does.
        std::function<FocusTimerStarting*()> focusTimer;
        std::function<KeepAwakeController&()> keepAwake;
        // Puts text on the clipboard; false when the clipboard could not be taken.
        std::function<bool(const QString& text)> writeClipboard;
        std::function<bool()> compositorRunning;
        const Clock* clock = &Clock::system();
    };

    static NotchPanelController& shared();

    explicit NotchPanelController(Services services,
                                  std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                                  QObject* parent = nullptr);
    ~NotchPanelController() override;

    ToolSettings<NotchPanelSettings> settings;

    // Reads the last mode, follows modes, screens and the settings. Once.
    void start();
    void show();
    void hide();
    // Sizes and places the panel again (it grows or shrinks with its content).
    void relayout();
    void refreshModel();

    // The panel's data.
    const std::optional<QString>& mode() const { return mode_; }
    const std::optional<QString>& nowPlaying() const { return nowPlaying_; }
    const std::vector<QString>& clipboard() const { return clipboard_; }
    FocusTimerStarting* focusTimer() const { return services_.focusTimer ? services_.focusTimer() : nullptr; }
    bool hasClipboardProvider() const { return services_.clipboardProvider && services_.clipboardProvider(); }
    KeepAwakeController& keepAwake() { return services_.keepAwake(); }
    bool compositorRunning() const { return services_.compositorRunning && services_.compositorRunning(); }
    // Puts a clipboard row's whole text back on the clipboard; false when that failed.
    bool copyText(const QString& text);

    // What the controller follows now.
    bool watching() const { return listening_.active() || motionLink_; }
    // The zone and its screen in the desktop's points, y down (Qt's), for tests and windows.
    QRectF zoneRect() const;
    // The panel, once shown.
    NotchPanelWindow* panel() const;
    bool panelVisible() const;

    // One pointer position in device pixels of the desktop (what PointerMotion reports).
    void pointerMoved(QPointF pixels);

signals:
    // The mode, the now-playing text or the clipboard texts changed.
    void modelChanged();

private:
    void setEnabled(bool on);
    void screensChanged();
    void rememberMode(const std::optional<QString>& mode);
    void dwellCheck();
    void applyNowPlaying(std::optional<QString> text);
    // The pointer's newest position in y-up points (the zone's space); none before any.
    std::optional<std::pair<double, double>> pointerPoint(QPointF pixels) const;
    NotchRect panelNotchFrame(QSize size) const;
    // Where positions matter now, in device pixels of the desktop: the zone, and while the panel
    // shows the area that keeps it open. Handed to the motion watch, which drops the rest.
    QRegion motionRegion() const;
    void updateMotionRegion();

    Services services_;
    std::shared_ptr<DefaultsStore> store_;
    std::optional<QString> mode_;
    std::optional<QString> nowPlaying_;
    std::vector<QString> clipboard_;
    PointerMotion::Listening listening_;
    QMetaObject::Connection motionLink_;
    QPointer<NotchPanelWindow> panel_;
    NotchRect zone_;
    NotchRect screenFrame_;
    ScreenInfo zoneScreen_; // the zone's monitor
    double primaryHeight_ = 0; // the flip between Qt's y-down points and the zone's y-up ones
    double fallbackInset_ = kFallbackInset;
    std::optional<QPointF> lastPixels_;
    HoverDwell dwell_{kDwellSeconds};
    QTimer dwellWork_;
    QTimer hideWork_;
    quint64 showGeneration_ = 0; // only the newest show's now-playing answer applies
    bool started_ = false;
};

} // namespace tocka
