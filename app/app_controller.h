#pragma once
// The program's spine: the one app controller, which owns the shared services of the click
// engine and the wiring between them. start() brings the app up in a fixed order (status menu,
// sound engine, statistics, ripple overlay, context monitor, callbacks, preferences, services,
// the pointer tap or its permission poll, first-launch bookkeeping); after that it re-applies the
// preferences on every change and rebuilds the click pipeline's snapshot whenever something the
// pipeline reads changes. applicationWillTerminate() is the orderly end.
//
// The composition root: it sits above every room it wires, and the rooms reach the services it
// owns only through AppServices (app/shell/app_services.h), never through this header.
//
// Main thread only. The one value shared with another thread is the pipeline's snapshot, which
// rebuildSnapshot() replaces whole.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QList>
#include <QObject>
#include <QTimer>

#include "app/settings/pane_context.h"
#include "app/settings/settings_navigation.h"
#include "app/shell/app_services.h"
#include "core/click/pipeline_snapshot.h"
#include "core/click/rhythm_shortcuts.h"
#include "core/click/ripple_look.h"
#include "platform/ports/screens.h"

namespace tocka {

class ClickPipeline;
class ClickReporter;
class ContextMonitor;
class DefaultsStore;
class AppIdentity;
class DesktopOpener;
class FrontAppWatcher;
class LoginItem;
class HotKeyCenter;
class KeyboardQuietGate;
class PetWindowController;
class PointerEvents;
class PointerMotion;
class PrefsStore;
class RippleOverlay;
class SoundEngine;
class SoundLibrary;
class StatsStore;
class StatusMenuController;
class TockaTool;
class TrackpadHaptics;
class Updater;
class WindowManager;
struct Prefs;

class AppController : public QObject, public AppServices {
    Q_OBJECT
public:
    // The permission poll's spacing while XInput 2.2 is missing or the tap cannot start.
    static constexpr int kPermissionPollMs = 1500;
    // The release sound of a "down" preview follows the press after this delay.
    static constexpr int kReleasePreviewDelayMs = 110;
    // The five ticks of a scroll-style preview.
    static constexpr std::array<int, 5> kScrollPreviewOffsetsMs{0, 70, 140, 210, 280};
    static constexpr double kScrollPreviewVariation = 0.2;
    // The desktop's horizontal extent with no screen at all.
    static constexpr double kNoScreenMinX = 0;
    static constexpr double kNoScreenMaxX = 1440;

    // The services the controller wires. Each must outlive the controller; in the running app
    // they live as long as the process.
    struct Services {
        std::shared_ptr<DefaultsStore> defaults;
        PrefsStore& prefsStore;
        SoundLibrary& library;
        SoundEngine& soundEngine;
        StatsStore& statsStore;
        RippleOverlay& rippleOverlay;
        ContextMonitor& contextMonitor;
        TrackpadHaptics& haptics;
        ClickReporter& clickReporter;
        ClickPipeline& pipeline;
        PointerEvents& eventTap; // its availability is the permission: XInput 2.2 present
        Screens& screens;
        PetWindowController& pet;
        HotKeyCenter& hotKeys;
        WindowManager& windows;
        // The tools in registry order; asked once, when the tools are started.
        std::function<std::vector<TockaTool*>()> tools;
        Updater* updater = nullptr; // none: no update checks in this run
        std::string version;        // the app's version, for What's New and the last seen version
        FrontAppWatcher* apps = nullptr;     // the running apps, for the quiet-apps settings
        LoginItem* loginItem = nullptr;      // open at login
        DesktopOpener* opener = nullptr;     // folders and web pages through the desktop
        AppIdentity* identity = nullptr;     // installed apps by id: names and icons
        KeyboardQuietGate* keyboardQuietGate = nullptr; // whether typing may sound; none in tests
        PointerMotion* pointerMotion = nullptr;         // where the pointer moves; none in tests
    };

    explicit AppController(Services services, QObject* parent = nullptr);
    // Clears every callback it left in the services.
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // The app's controller over the desktop's real services, created on first use (main thread,
    // after the application object) and kept for the life of the process.
    static AppController& shared();

    // The launch sequence; a second call does nothing.
    void start();
    void startServices();
    void startPermissionPolling();
    void pollPermission();
    void markLaunched();

    // The preference store's change callback: hands every part of the preferences to its service.
    void applyPrefs();
    // Builds the snapshot from the preferences, the context and the screens and installs it.
    void rebuildSnapshot();

    // Called by the screen recorder: its capture started (true) or was cleaned up (false).
    void setOwnRecordingActive(bool active) override;
    bool ownRecordingActive() const { return ownRecordingActive_; }

    void toggleEnabled();
    void handleShortcut(ShortcutAction action);

    // The preferences' sound when the library knows it, else the catalog's default sound.
    std::string currentSoundID() const;
    void selectSound(const std::string& soundID);
    void nextSound();
    // `kind`: "up", "double", "hold", "scroll", anything else plays the "down" file.
    void previewSound(const std::string& soundID, std::string_view kind);
    void previewScrollStyle(const std::string& styleID);

    void showOnboarding();
    // The status menu's "Check for Updates…": the settings window on its Updates pane, which
    // shows the check that starts here.
    void checkForUpdatesFromMenu();
    void showWhatsNew(bool ignoreLastSeen);
    // Opens the settings window, or brings it to the front; with a pane, shows that pane first
    // (none keeps the pane last shown).
    void openSettings(std::optional<SettingsPane> pane = std::nullopt);
    // What the settings panes reach: the shared services and this controller's operations.
    PaneContext paneContext();

    // The pointer tap (read by the status menu and the settings to tell whether it runs).
    PointerEvents& eventTap() override { return services_.eventTap; }
    // The app's one preference store (the modes tool writes its modes through it).
    PrefsStore& prefsStore() override { return services_.prefsStore; }
    // Whether XInput 2.2 is there, which is all the pointer tap needs on X11.
    bool permissionGranted() const;
    // Whether the permission poll runs.
    bool permissionPolling() const { return permissionTimer_ != nullptr; }
    StatusMenuController* statusMenu() const { return statusMenu_.get(); }
    // The keyboard quiet gate of the app (the desktop's controller always has one).
    KeyboardQuietGate& keyboardQuietGate() override { return *services_.keyboardQuietGate; }
    // The desktop's front-app watcher (the text expander forgets what was typed on a switch).
    FrontAppWatcher* frontApps() override { return services_.apps; }
    // The desktop's screens, primary first.
    Screens& screens() override { return services_.screens; }
    PointerMotion* pointerMotion() override { return services_.pointerMotion; }
    // The app's context monitor (front app, call apps, microphone).
    ContextMonitor& contextMonitor() override { return services_.contextMonitor; }
    // The desktop's opener (the recorder's windows open folders and movies through it).
    DesktopOpener* desktopOpener() override { return services_.opener; }
    AppIdentity* appIdentity() override { return services_.identity; }

    // The orderly end: stops the tap, saves the statistics (waiting a bounded time for the
    // write), saves the preferences at once and writes the user defaults. Once; later calls do
    // nothing.
    void applicationWillTerminate();

    // The ripple the pipeline draws: the recording preset with the user's three colours while a
    // recording runs and `autoRecordingPreset` is on, else the user's ripple.
    static RippleSettings effectiveRipple(const Prefs& prefs, bool recordingRunning);
    // The smallest left and the largest right edge of all screens in device pixels (the pointer
    // tap's units); 0 and 1440 with none.
    static std::pair<double, double> desktopExtent(const QList<ScreenInfo>& screens);

signals:
    // The status menu's "Quit tocka".
    void quitRequested();

private:
    bool startEventTap();
    void refreshStatusIcon();

    Services services_;
    std::unique_ptr<StatusMenuController> statusMenu_;
    std::unique_ptr<QTimer> permissionTimer_;
    QMetaObject::Connection libraryObserver_;
    QMetaObject::Connection screensObserver_;
    bool ownRecordingActive_ = false;
    bool started_ = false;
    bool terminated_ = false;
};

} // namespace tocka
