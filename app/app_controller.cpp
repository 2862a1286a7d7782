/*
 * Builds the app's services over the Linux desktop, wires them to one controller and runs its
 * launch and shutdown. A changed preference travels from the store's callback to applyPrefs(),
 * which hands the parts to their services and ends in rebuildSnapshot(); a change of front app,
 * screens or recording state goes to rebuildSnapshot() directly. Pointer events take a separate
 * path, from the tap into the click pipeline, which works from the snapshot last installed. User
 * actions such as toggling or choosing a sound write to the store and rely on its callback to take
 * effect, so start() must have run first.
 */
#include "app/app_controller.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QPointer>

#include "app/click/click_pipeline.h"
#include "app/click/click_reporter.h"
#include "app/click/context_monitor.h"
#include "app/click/engine_outputs.h"
#include "app/click/ripple_overlay.h"
#include "app/click/trackpad_haptics.h"
#include "app/keys/keyboard_quiet_gate.h"
#include "app/keys/keyboard_support.h"
#include "app/pet/pet_window_controller.h"
#include "app/prefs/prefs_store.h"
#include "app/recorder/recorder_controller.h"
#include "app/settings/settings_navigation.h"
#include "app/settings/settings_window.h"
#include "app/shell/hot_key_center.h"
#include "app/shell/onboarding_window.h"
#include "app/shell/permissions.h"
#include "app/shell/status_menu.h"
#include "app/shell/update_service.h"
#include "app/shell/whats_new_window.h"
#include "app/shell/window_registry.h"
#include "app/sound/sound_engine.h"
#include "app/sound/sound_library.h"
#include "app/stats/stats_store.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_registry.h"
#include "core/foundation/app_config.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "core/net/api_client.h"
#include "core/prefs/prefs.h"
#include "core/shell/changelog.h"
#include "platform/linux/app_identity.h"
#include "platform/linux/evdev_haptic_device.h"
#include "platform/linux/pulse_microphone_monitor.h"
#include "platform/linux/qt_screens.h"
#include "platform/linux/x11_compositor.h"
#include "platform/linux/x11_front_app_watcher.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "platform/linux/xdg_desktop_opener.h"
#include "platform/linux/xi2_pointer_events.h"
#include "platform/linux/xi2_pointer_motion.h"

namespace tocka {

namespace {

// The desktop's real services, made once for the life of the process. The click pipeline's
// threads may still reach the outputs and the services behind them while the process ends, so
// none of this is ever destroyed.
struct DesktopServices {
    // Members are built in declaration order and later ones take references to earlier ones: apps
    // needs identity, contextMonitor needs apps and microphone, and outputs calls
    // clickReporter.queue() while it is being built. Keep a member below the ones it uses.
    std::shared_ptr<DefaultsStore> defaults = DefaultsStore::shared();
    PrefsStore prefsStore{defaults};
    QtScreens screens;
    AppIdentity identity;
    X11FrontAppWatcher apps{identity};
    PulseMicrophoneMonitor microphone;
    ContextMonitor contextMonitor{apps, microphone};
    KeyboardQuietGate keyboardQuietGate{prefsStore, contextMonitor, &apps};
    RippleOverlay rippleOverlay{screens, Clock::system(), &compositorRunning};
    EvdevHapticDevice hapticDevice;
    TrackpadHaptics haptics{hapticDevice};
    ClickReporter clickReporter{prefsStore, defaults};
    EngineOutputs outputs{SoundEngine::shared(), rippleOverlay, haptics, StatsStore::shared(), clickReporter.queue()};
    Xi2PointerEvents eventTap;
    Xi2PointerMotion pointerMotion;
    StatsData petStats; // the pet's copy of the statistics, brought up to date on each read
    // The readout lambda captures this, which stays valid because shared() creates the struct on
    // the heap and neither moves nor deletes it.
    PetWindowController pet{PetWindowController::Services{
        defaults, screens, pointerMotion, Clock::system(),
        [this] {
            CompanionReadout r;
            const Prefs prefs = prefsStore.prefs();
            StatsStore& stats = StatsStore::shared();
            stats.copyInto(petStats);
            // Holding the shared pointer keeps this calendar alive for both calculations below,
            // even if the store should switch to another one meanwhile.
            const std::shared_ptr<const CalendarHelper> calendar = stats.calendar();
            // The time is read once, so the streak and today's clicks refer to the same day even
            // when the readout happens at midnight.
            const Date now = Clock::system().now();
            r.streakDays = petStats.streak(now, *calendar);
            r.todayClicks = petStats.clicksOnDay(now, *calendar);
            r.recordingSeconds = RecorderController::shared().elapsed();
            r.pressVolume = prefs.pressVolume;
            r.muted = !prefs.enabled;
            return r;
        },
        &compositorRunning, nullptr}};
    Updater updater{defaults};
    XdgAutostartLoginItem loginItem;
    XdgDesktopOpener opener;
};

} // namespace

AppController& AppController::shared() {
    // The initialiser of a function-local static runs once, on the first call. The controller is
    // reached through a plain pointer, so no destructor runs for it at exit.
    static AppController* controller = [] {
        auto* desktop = new DesktopServices;
        // The desktop's objects are registered before the list below is evaluated, because that
        // list itself calls ClickPipeline::shared() and PetWindowController::shared().
        ClickPipeline::useOutputsForShared(desktop->outputs);
        PetWindowController::useForShared(desktop->pet);
        KeyboardSupport::useFrontAppsForShared(&desktop->apps);
        return new AppController(Services{
            desktop->defaults,
            desktop->prefsStore,
            SoundLibrary::shared(),
            SoundEngine::shared(),
            StatsStore::shared(),
            desktop->rippleOverlay,
            desktop->contextMonitor,
            desktop->haptics,
            desktop->clickReporter,
            ClickPipeline::shared(),
            desktop->eventTap,
            desktop->screens,
            PetWindowController::shared(),
            HotKeyCenter::shared(),
            WindowManager::shared(),
            [] { return allTools(); },
            &desktop->updater,
            AppConfig::version(),
            &desktop->apps,
            &desktop->loginItem,
            &desktop->opener,
            &desktop->identity,
            &desktop->keyboardQuietGate,
            &desktop->pointerMotion,
        });
    }();
    return *controller;
}

// The rooms below reach the running app's services through their interface; this is the one
// place that hands the controller in.
AppServices& AppServices::shared() { return AppController::shared(); }

// Stores the services and touches none of them; the callbacks are installed by start(), so a
// controller can be built without side effects on what it was given.
AppController::AppController(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

AppController::~AppController() {
    // Without start() this controller installed no callbacks, so it must not clear ones that
    // somebody else may have set on the same services.
    if (!started_) return;
    // The services outlive the controller and would keep these callbacks. Those that hold a
    // QPointer would merely do nothing, but the hooks would stay occupied.
    services_.contextMonitor.onChange = nullptr;
    services_.prefsStore.setOnChange({});
    services_.pipeline.setOnShortcut({});
    services_.pipeline.setOnClickForPet({});
    services_.pipeline.setOnScrollForPet({});
    services_.hotKeys.onFire = nullptr;
    disconnect(libraryObserver_);
    disconnect(screensObserver_);
}

void AppController::start() {
    if (started_) return;
    // Set before any wiring, so a call that comes back into start() during the launch returns at
    // once.
    started_ = true;
    // A QPointer turns null when its object is destroyed. The callbacks below test it, because the
    // services that store them can live longer than the controller.
    QPointer<AppController> self(this);

    // 1. The status menu.
    StatusMenuController::Sources menuSources{
        services_.prefsStore, services_.library, services_.eventTap, RecorderController::shared(),
        SettingsNavigation::shared(), services_.updater, services_.tools,
        [self] { return self && self->ownRecordingActive(); },
        [self] { return self ? self->currentSoundID() : std::string(); }};
    // The actions that concern the controller go through the guarded pointer, and so do nothing
    // once it is gone.
    StatusMenuController::Actions menuActions;
    menuActions.toggleEnabled = [self] {
        if (self) self->toggleEnabled();
    };
    menuActions.selectSound = [self](const std::string& soundID) {
        if (self) self->selectSound(soundID);
    };
    menuActions.nextSound = [self] {
        if (self) self->nextSound();
    };
    menuActions.openSettings = [self](std::optional<SettingsPane> pane) {
        if (self) self->openSettings(pane);
    };
    menuActions.showWhatsNew = [self](bool ignoreLastSeen) {
        if (self) self->showWhatsNew(ignoreLastSeen);
    };
    menuActions.showOnboarding = [self] {
        if (self) self->showOnboarding();
    };
    menuActions.checkForUpdates = [self] {
        if (self) self->checkForUpdatesFromMenu();
    };
    // Quitting is passed on as a signal; the saving is left to applicationWillTerminate(), which
    // this action does not call.
    menuActions.quit = [self] {
        if (self) emit self->quitRequested();
    };
    // The recorder actions capture nothing: they look up the shared recorder at the moment they
    // are chosen.
    menuActions.newRecording = [] { RecorderController::shared().showNewRecording(); };
    menuActions.recordArea = [] { RecorderController::shared().recordArea(); };
    menuActions.stopRecording = [] { RecorderController::shared().stop(); };
    menuActions.openRecordings = [] { RecorderController::shared().showRecordings(); };
    // From here on refreshStatusIcon() has a menu to update, which is why the menu comes before
    // applyPrefs() and startServices().
    statusMenu_ = std::make_unique<StatusMenuController>(std::move(menuSources), std::move(menuActions));
    for (QAction* action : statusMenu_->windowActions()) services_.windows.addWindowAction(action);
    statusMenu_->show();

    // 2.-4.
    services_.soundEngine.start();
    services_.statsStore.startTimer();
    services_.rippleOverlay.start();

    // 5. The first reading of the context happens inside start() and is not reported.
    services_.contextMonitor.start();
    // Hooking up after start() loses nothing: applyPrefs() in step 11 rebuilds the snapshot, and
    // that reads the monitor's state directly, first reading included.
    services_.contextMonitor.onChange = [self](const ContextMonitor::State&) {
        if (self) self->rebuildSnapshot();
    };

    // 6.
    services_.prefsStore.setOnChange([self](const Prefs&) {
        // The preferences passed in are ignored. applyPrefs() reads the store itself, so the same
        // function serves the launch, library changes and edits.
        if (self) self->applyPrefs();
    });

    // 7. The library announces only new lists; queued, so the preferences are applied from the
    //    event loop rather than from inside an import.
    libraryObserver_ = connect(&services_.library, &SoundLibrary::customSoundsChanged, this,
                               [this](const std::vector<CustomSound>&) { applyPrefs(); }, Qt::QueuedConnection);

    // 8.
    screensObserver_ = connect(&services_.screens, &Screens::changed, this, [this] { rebuildSnapshot(); });

    // 9.
    services_.pipeline.setOnShortcut([self](ShortcutAction action) {
        if (self) self->handleShortcut(action);
    });
    // The pet is captured directly instead of through the controller; this relies on the rule that
    // the services outlive the controller, whose destructor clears both hooks.
    PetWindowController* pet = &services_.pet;
    services_.pipeline.setOnClickForPet([pet](MouseButton button) { pet->handleClick(button); });
    services_.pipeline.setOnScrollForPet([pet](int ticks) { pet->handleScroll(ticks); });

    // 10.
    services_.hotKeys.onFire = [self] {
        if (self) self->toggleEnabled();
    };

    // 11.-12.
    applyPrefs();
    // Comes after applyPrefs(), so a snapshot with the stored sounds and quiet rules is installed
    // before the tap can deliver its first press.
    startServices();

    // 13.
    if (services_.tools) {
        for (TockaTool* tool : services_.tools()) tool->start();
    }

    // 14.
    const Prefs prefs = services_.prefsStore.prefs();
    // Finished onboarding is not enough: when the pointer tap is unavailable, the window returns
    // to say why. markLaunched() is then skipped, so an older last seen version stays stored and
    // What's New can still appear on a later launch.
    if (!prefs.onboardingDone || !permissionGranted()) {
        showOnboarding();
    } else {
        markLaunched();
    }

    // 15. The very first launch records the version without showing What's New.
    Prefs current = services_.prefsStore.prefs();
    // The store was read again because markLaunched() may just have written a version. This branch
    // therefore matters on the onboarding path; a version already stored, even an old one, is left
    // alone.
    if (!current.lastSeenVersion) {
        current.lastSeenVersion = services_.version;
        services_.prefsStore.setPrefs(std::move(current));
    }
}

// Tells whether the tap could run, not whether it does: start() on an available tap can still
// fail, so callers check its result separately.
bool AppController::permissionGranted() const { return services_.eventTap.available().available; }

bool AppController::startEventTap() {
    // The handler holds the pipeline itself, not this controller, so an event delivered off the
    // main thread does not touch state that belongs to the main thread.
    ClickPipeline* pipeline = &services_.pipeline;
    return services_.eventTap.start([pipeline](const PointerEvent& event) { pipeline->handle(event); });
}

void AppController::startServices() {
    // 1.
    if (services_.updater) services_.updater->start();

    // 2.-3.
    QPointer<AppController> self(this);
    // A zero delay puts the event in the event loop's queue, so it is sent after
    // clickReporter.start() below and after the launch sequence has returned.
    QTimer::singleShot(0, this, [self] {
        if (self) self->services_.clickReporter.sendOneTimeEvent(TelemetryEvent::firstOpen);
    });
    services_.clickReporter.start();

    // 4.-5.
    if (permissionGranted()) {
        // The icon is refreshed whether or not the tap started, since the menu reads the tap's
        // state. A failed start falls through to the poll, just like a missing permission.
        const bool started = startEventTap();
        refreshStatusIcon();
        if (started) return;
    }
    startPermissionPolling();
}

void AppController::startPermissionPolling() {
    // Makes repeated calls harmless. On a first launch without the permission, startServices()
    // creates the timer and showOnboarding() then returns here; with the tap running, no timer is
    // made at all.
    if (permissionTimer_ || services_.eventTap.running()) return;
    permissionTimer_ = std::make_unique<QTimer>();
    permissionTimer_->setInterval(kPermissionPollMs);
    // Qt's default coarse timer may be off by up to 5 percent, 75 ms at this interval; a precise
    // one keeps to the millisecond where the system can.
    permissionTimer_->setTimerType(Qt::PreciseTimer);
    connect(permissionTimer_.get(), &QTimer::timeout, this, &AppController::pollPermission);
    permissionTimer_->start();
}

void AppController::pollPermission() {
    // Leaving the timer untouched is what continues the poll, here and after a failed start below;
    // the next attempt comes 1500 ms later.
    if (!permissionGranted()) return;
    const bool started = startEventTap();
    refreshStatusIcon();
    if (!started) return;
    // Called from the timer's own signal: let it finish before it goes.
    if (permissionTimer_) permissionTimer_.release()->deleteLater();
    QPointer<AppController> self(this);
    // Reached when the poll got the tap going. A tap that starts straight away in startServices()
    // sends no such event.
    QTimer::singleShot(0, this, [self] {
        if (self) self->services_.clickReporter.sendOneTimeEvent(TelemetryEvent::permissionGranted);
    });
}

void AppController::markLaunched() {
    Prefs prefs = services_.prefsStore.prefs();
    // With no stored version there is nothing to compare, so the window is skipped and the version
    // is just recorded below.
    if (prefs.lastSeenVersion && WhatsNewPolicy::shouldShow(services_.version, *prefs.lastSeenVersion)) {
        showWhatsNew(false);
    }
    // Storing must follow showWhatsNew(false), which reads the last seen version from the store to
    // choose its entries. The fresh read keeps a change made while the window was opening from
    // being overwritten by the older copy.
    prefs = services_.prefsStore.prefs();
    prefs.lastSeenVersion = services_.version;
    services_.prefsStore.setPrefs(std::move(prefs));
}

void AppController::showOnboarding() {
    // X11 asks no permission of the user: the window says why clicks are not heard yet (the
    // pointer port's reason) or welcomes the user once the tap runs.
    QPointer<AppController> self(this);
    services_.windows.show(QString::fromUtf8(OnboardingView::kWindowID), OnboardingView::windowTitle(),
                           QSize(OnboardingView::kWidth, OnboardingView::kHeight), false, [this, self]() -> QWidget* {
                               OnboardingView::Services services{
                                   services_.prefsStore, services_.windows, services_.eventTap,
                                   [self] {
                                       if (!self) return;
                                       // The result is not used here: if the start fails, the poll
                                       // is what tries again.
                                       self->startEventTap();
                                       self->refreshStatusIcon();
                                   },
                                   [] { return Permissions::relaunch(); }};
                               return new OnboardingView(std::move(services));
                           });
    // Covers opening this window from the menu when no poll is running; it has no effect while the
    // tap runs or a poll already exists.
    startPermissionPolling();
}

void AppController::showWhatsNew(bool ignoreLastSeen) {
    std::optional<std::string> lastSeen;
    // With ignoreLastSeen the version stays empty, and the policy chooses entries without a lower
    // bound from the store.
    if (!ignoreLastSeen) lastSeen = services_.prefsStore.prefs().lastSeenVersion;
    std::optional<std::string_view> seen;
    // The view points into lastSeen, which must therefore stay alive and unchanged until
    // entriesToShow() has returned.
    if (lastSeen) seen = *lastSeen;
    std::vector<ChangelogEntry> toShow = WhatsNewPolicy::entriesToShow(WhatsNewView::changelog(), seen);
    if (toShow.empty()) return;
    WindowManager* windows = &services_.windows;
    const std::string version = services_.version;
    windows->show(QString::fromUtf8(WhatsNewView::kWindowID), WhatsNewView::windowTitle(),
                  QSize(WhatsNewView::kWidth, WhatsNewView::kHeight), false,
                  [entries = std::move(toShow), windows, version]() mutable -> QWidget* {
                      // Moving the entries out empties the lambda's own copy, so this factory is
                      // good for building one view.
                      return new WhatsNewView(std::move(entries), *windows, version);
                  });
}

void AppController::openSettings(std::optional<SettingsPane> pane) {
    SettingsNavigation& navigation = SettingsNavigation::shared();
    // The pane is set before the window is shown, so a newly built window can start on it and does
    // not first appear on another.
    if (pane) navigation.setPane(*pane);
    // The function is copied, not its result: the tools are asked for when the window is built. An
    // empty function gives a window without tools.
    const std::function<std::vector<TockaTool*>()> tools = services_.tools;
    QPointer<AppController> self(this);
    services_.windows.show(QString::fromUtf8(SettingsWindow::kWindowID), SettingsWindow::windowTitle(),
                           QSize(SettingsWindow::kWidth, SettingsWindow::kHeight), false,
                           [&navigation, tools, self]() -> QWidget* {
                               return new SettingsWindow(navigation, tools ? tools() : std::vector<TockaTool*>{},
                                                         self ? self->paneContext() : PaneContext{});
                           });
}

PaneContext AppController::paneContext() {
    // Services go in as plain pointers, valid because they outlive the controller. The optional
    // ones, such as the updater or the login item, are passed on even when null, so a pane must
    // check them.
    PaneContext context;
    context.prefs = &services_.prefsStore;
    context.library = &services_.library;
    context.hotKeys = &services_.hotKeys;
    context.haptics = &services_.haptics;
    context.context = &services_.contextMonitor;
    context.ripple = &services_.rippleOverlay;
    context.screens = &services_.screens;
    context.eventTap = &services_.eventTap;
    context.pointerMotion = services_.pointerMotion;
    context.pet = &services_.pet;
    context.compositorRunning = [] { return compositorRunning(); };
    context.apps = services_.apps;
    context.updater = services_.updater;
    context.loginItem = services_.loginItem;
    context.opener = services_.opener;
    context.identity = services_.identity;
    context.tools = services_.tools;
    context.stats = &services_.statsStore;
    // The one clipboard of the app, which the keyboard support holds (the weekly card uses it too).
    context.clipboard = &KeyboardSupport::shared().clipboard();
    QPointer<AppController> self(this);
    context.currentSoundID = [self] { return self ? self->currentSoundID() : std::string(); };
    context.selectSound = [self](const std::string& soundID) {
        if (self) self->selectSound(soundID);
    };
    context.previewScrollStyle = [self](const std::string& styleID) {
        if (self) self->previewScrollStyle(styleID);
    };
    context.showOnboarding = [self] {
        if (self) self->showOnboarding();
    };
    context.showWhatsNew = [self](bool ignoreLastSeen) {
        if (self) self->showWhatsNew(ignoreLastSeen);
    };
    // A function rather than a stored flag, so a pane that stays open sees the tap start or stop.
    context.tapRunning = [self] { return self && self->services_.eventTap.running(); };
    context.screenCapture = [] { return RecorderController::shared().captureAvailability(); };
    context.microphone = [] { return Permissions::microphone(); };
    return context;
}

void AppController::applyPrefs() {
    const Prefs prefs = services_.prefsStore.prefs();

    // 1. Without a stored key the master key is only unregistered. A combination the desktop
    //    refuses leaves tocka without one; the general settings say so when they show it.
    services_.hotKeys.registerHotKey(kMasterHotKeyID, prefs.hotKey, services_.hotKeys.masterAction());

    // 2.-4.
    services_.pet.applyConfig(PetConfig::fromPrefs(prefs));
    // Pet and haptics get their new settings before the pet is shown, so it does not appear with
    // the previous configuration.
    services_.haptics.updateSettings(prefs.hapticSettings());
    if (prefs.petEnabled) {
        services_.pet.show();
    } else {
        services_.pet.hide();
    }

    // 5.
    services_.contextMonitor.setMicrophoneMonitoring(prefs.quietOnCalls);

    // 6.
    ClickReportQueue& queue = services_.clickReporter.queue();
    // This function runs for unrelated changes too, such as a new volume. Comparing with the
    // queue's own state limits setEnabled() to real switches.
    if (prefs.shareAnonymousCounters != queue.enabled()) queue.setEnabled(prefs.shareAnonymousCounters);

    // 7.-8.
    rebuildSnapshot();
    // Also needed when the snapshot is unaffected by what changed, because the icon is drawn by
    // the menu and not by the pipeline.
    refreshStatusIcon();
}

RippleSettings AppController::effectiveRipple(const Prefs& prefs, bool recordingRunning) {
    if (!(prefs.autoRecordingPreset && recordingRunning)) return prefs.ripple;
    // Starts from the complete preset and overwrites three colours, so a field later added to
    // RippleSettings takes the preset's value during a recording unless it is copied here as well.
    RippleSettings ripple = settings(RipplePreset::recording);
    ripple.leftColor = prefs.ripple.leftColor;
    ripple.rightColor = prefs.ripple.rightColor;
    ripple.otherColor = prefs.ripple.otherColor;
    return ripple;
}

std::pair<double, double> AppController::desktopExtent(const QList<ScreenInfo>& screens) {
    if (screens.isEmpty()) return {kNoScreenMinX, kNoScreenMaxX};
    // In device pixels, as the pointer tap reports presses.
    const QRect first = screens.front().pixelFrame();
    // Seeded from the first screen and not from 0, so a desktop that begins elsewhere is not
    // stretched: a single screen at x 1920, 1280 wide, gives 1920 and 3200.
    double minX = first.x();
    double maxX = first.x() + first.width();
    for (const ScreenInfo& screen : screens) {
        const QRect frame = screen.pixelFrame();
        minX = std::min(minX, double(frame.x()));
        // The right edge is x plus width, because QRect::right() is one less. Screens at 0 with
        // width 1920 and at -1280 with width 1280 give -1280 and 1920.
        maxX = std::max(maxX, double(frame.x()) + frame.width());
    }
    return {minX, maxX};
}

void AppController::rebuildSnapshot() {
    const Prefs prefs = services_.prefsStore.prefs();
    const ContextMonitor& context = services_.contextMonitor;
    const ContextMonitor::State& state = context.state();

    // A new snapshot is filled from scratch each time, so a value that no longer applies, such as
    // a front app that has gone, cannot linger from the previous one.
    PipelineSnapshot snapshot;
    snapshot.enabled = prefs.enabled;
    snapshot.sounds = services_.library.resolve(currentSoundID(), prefs.scrollStyle, prefs.dragSound);
    // The files are handed to the engine before the snapshot naming them is installed, giving it a
    // head start on loading them.
    services_.soundEngine.preload(snapshot.sounds.allURLs());

    snapshot.pressVolume = prefs.pressVolume;
    snapshot.releaseVolume = prefs.releaseVolume;
    snapshot.scrollVolume = prefs.scrollVolume;
    snapshot.variation = prefs.variation;
    snapshot.stereoPan = prefs.stereoPan;
    snapshot.rightClickSound = prefs.rightClickSound;
    snapshot.doubleFlourish = prefs.doubleClickFlourish;
    snapshot.longPressFlourish = prefs.longPressFlourish;
    snapshot.scrollMomentum = prefs.scrollMomentum;
    snapshot.scrollPointsPerTick = prefs.scrollPointsPerTick;
    snapshot.rippleEnabled = prefs.rippleEnabled;

    // Either source counts as a recording: the app's own recorder, flagged by
    // setOwnRecordingActive(), or another one noticed by the context monitor.
    snapshot.ripple = effectiveRipple(prefs, ownRecordingActive_ || state.recorderRunning);

    const bool inCall = OutputDecision::callInProgress(state.microphoneInUse, context.ownMicrophoneActive(),
                                                       state.callAppRunning);
    // The view refers to the string inside the monitor's state and is used up by the decide() call
    // below; it must not be kept in the snapshot.
    std::optional<std::string_view> front;
    if (state.frontmostBundleID) front = *state.frontmostBundleID;
    snapshot.decision = OutputDecision::decide(prefs.enabled, front, prefs.quietRules, prefs.quietOnCalls, inCall);

    const auto [minX, maxX] = desktopExtent(services_.screens.screens());
    snapshot.desktopMinX = minX;
    snapshot.desktopMaxX = maxX;

    if (state.frontmostBundleID) {
        // The snapshot gets its own copies of the strings. When an app has no known name its ID
        // stands in, so org.example.editor would be both ID and name.
        snapshot.frontApp = PipelineSnapshot::FrontApp{*state.frontmostBundleID,
                                                       state.frontmostName.value_or(*state.frontmostBundleID)};
    }
    snapshot.shortcuts = prefs.shortcuts;

    services_.pipeline.setSnapshot(std::move(snapshot));
}

void AppController::setOwnRecordingActive(bool active) {
    // A repeated report of the same state ends here, so the haptic event below marks real starts
    // and ends.
    if (ownRecordingActive_ == active) return;
    // The flag must change before the last two calls: the menu reads it through
    // ownRecordingActive() and rebuildSnapshot() uses it to pick the ripple.
    ownRecordingActive_ = active;
    services_.pet.setRecording(active);
    services_.haptics.handleEvent(HapticEvent::recording(), false);
    refreshStatusIcon();
    rebuildSnapshot();
}

void AppController::toggleEnabled() {
    Prefs prefs = services_.prefsStore.prefs();
    // Changes a copy and stores it whole; the store's change callback then brings the new state to
    // the pipeline and the icon.
    prefs.enabled = !prefs.enabled;
    services_.prefsStore.setPrefs(std::move(prefs));
}

void AppController::handleShortcut(ShortcutAction action) {
    // There is no default case, so a compiler with switch warnings on points here when a new
    // action is added.
    switch (action) {
    case ShortcutAction::toggleTocka:
        toggleEnabled();
        break;
    case ShortcutAction::nextSound:
        nextSound();
        break;
    case ShortcutAction::toggleRecording:
        RecorderController::shared().toggle();
        break;
    }
}

std::string AppController::currentSoundID() const {
    const std::string soundID = services_.prefsStore.prefs().soundID;
    // The fallback is returned but not stored, so a chosen sound that is missing for a while is
    // used again once the library knows it.
    if (services_.library.isKnownSound(soundID)) return soundID;
    return services_.library.catalog().defaultSound;
}

void AppController::selectSound(const std::string& soundID) {
    Prefs prefs = services_.prefsStore.prefs();
    prefs.soundID = soundID;
    services_.prefsStore.setPrefs(std::move(prefs));
    // Played after storing, and with the volumes from the store. The kind "down" gives a full
    // click, press and release.
    previewSound(soundID, "down");
}

void AppController::nextSound() {
    // Steps on from the stored ID itself, not from the fallback currentSoundID() may return.
    // Without a next sound nothing changes and nothing plays.
    const auto next = services_.library.catalog().nextSound(services_.prefsStore.prefs().soundID);
    if (next) selectSound(next->id);
}

void AppController::previewSound(const std::string& soundID, std::string_view kind) {
    // Scroll style and drag sound are fixed here, so the preview depends on the given sound and
    // not on the user's other choices.
    const ResolvedSounds sounds = services_.library.resolve(soundID, "match", "off");
    std::optional<std::string> file = sounds.down;
    if (kind == "up") file = sounds.up;
    else if (kind == "double") file = sounds.doubleClick;
    else if (kind == "hold") file = sounds.hold;
    else if (kind == "scroll") file = sounds.scroll;
    const Prefs prefs = services_.prefsStore.prefs();
    services_.soundEngine.play(file, prefs.pressVolume, 0, 0);
    // An unrecognised kind has played the press file by now but stops here: the release sound
    // follows for exactly "down".
    if (kind != "down") return;
    SoundEngine* engine = &services_.soundEngine;
    // File and volume are captured now, so a change within the 110 ms does not alter this release.
    // Passing this as context drops the timer if the controller is destroyed first.
    QTimer::singleShot(kReleasePreviewDelayMs, this, [engine, up = sounds.up, volume = prefs.releaseVolume] {
        engine->play(up, volume, 0, 0);
    });
}

void AppController::previewScrollStyle(const std::string& styleID) {
    const ResolvedSounds sounds = services_.library.resolve(currentSoundID(), styleID, "off");
    const double volume = services_.prefsStore.prefs().scrollVolume;
    SoundEngine* engine = &services_.soundEngine;
    // Sets up five independent timers at 0, 70, 140, 210 and 280 ms, each with its own copy of the
    // file name. Even the first plays from the event loop, after this function has returned.
    for (int offset : kScrollPreviewOffsetsMs) {
        QTimer::singleShot(offset, this, [engine, file = sounds.scroll, volume] {
            engine->play(file, volume, 0, kScrollPreviewVariation);
        });
    }
}

void AppController::refreshStatusIcon() {
    // There is no menu before start(), yet applyPrefs() and setOwnRecordingActive() are public and
    // may be called without one.
    if (statusMenu_) statusMenu_->updateIcon();
}

void AppController::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    // The poll goes first, because a later tick could start the tap again after it has been
    // stopped.
    if (permissionTimer_) permissionTimer_.reset();
    // Stopping the tap before saving cuts off the source of new clicks, so the statistics are
    // written after the last one has come in.
    services_.eventTap.stop();
    // Waits at most StatsStore::kTerminationWait for the write.
    services_.statsStore.saveAtTermination();
    // The preferences are saved before the defaults are flushed, so that the flush can take what
    // was just saved along to disk.
    services_.prefsStore.save();
    // The user defaults log their own failure to write.
    if (services_.defaults) services_.defaults->flush();
}

void AppController::checkForUpdatesFromMenu() {
    // The window opens first so that the pane is there when the check begins; without an updater,
    // opening it is all that happens.
    openSettings(SettingsPane::updates);
    if (services_.updater) services_.updater->checkForUpdates();
}

} // namespace tocka
