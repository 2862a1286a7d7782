#pragma once
// The app's shared services as the rooms below the composition root reach them: the preference
// store, the pointer tap, the pointer's motion, the screens, the context (front app, call apps,
// microphone), the keyboard's quiet rules and the desktop's opener. The composition root
// (app/app_controller) implements this and provides shared(); a room asks this interface, never
// the root itself.
//
// Main thread only.

namespace tocka {

class AppIdentity;
class ContextMonitor;
class DesktopOpener;
class FrontAppWatcher;
class KeyboardQuietGate;
class PointerEvents;
class PointerMotion;
class PrefsStore;
class Screens;

class AppServices {
public:
    // The master on/off hot key.
    static constexpr const char* kMasterHotKeyID = "tocka.toggle";

    // The running app's services, made on first use (after the application object) and kept for
    // the life of the process.
    static AppServices& shared();

    // The app's one preference store.
    virtual PrefsStore& prefsStore() = 0;
    // The pointer tap; its availability is the permission: XInput 2.2 present.
    virtual PointerEvents& eventTap() = 0;
    // The desktop's screens, primary first.
    virtual Screens& screens() = 0;
    // The app's one watch of where the pointer moves, shared by every tool that follows it; none
    // in tests.
    virtual PointerMotion* pointerMotion() = 0;
    // The app's context monitor (front app, call apps, microphone).
    virtual ContextMonitor& contextMonitor() = 0;
    // The desktop's front-app watcher; none in tests.
    virtual FrontAppWatcher* frontApps() = 0;
    // Whether typing may sound (the quiet rules applied to the keyboard).
    virtual KeyboardQuietGate& keyboardQuietGate() = 0;
    // Folders, files and web pages through the desktop; none in tests.
    virtual DesktopOpener* desktopOpener() = 0;
    // The installed apps by id (names, icons); none in tests.
    virtual AppIdentity* appIdentity() = 0;
    // Told by the screen recorder: its capture started (true) or was cleaned up (false).
    virtual void setOwnRecordingActive(bool active) = 0;

protected:
    AppServices() = default;
    virtual ~AppServices() = default;
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;
};

} // namespace tocka
