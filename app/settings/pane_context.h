#pragma once
// What the settings panes reach: the shared services and the app controller's operations they
// use. The app controller fills it for the window; tests fill only what the pane under test
// needs (everything else may stay null or empty). Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/ports/availability.h"

namespace tocka {

class AppIdentity;
class Clipboard;
class Clock;
class ContextMonitor;
class DesktopOpener;
class FrontAppWatcher;
class HotKeyCenter;
class LoginItem;
class PetWindowController;
class PointerEvents;
class PointerMotion;
class PrefsStore;
class RippleOverlay;
class Screens;
class SoundLibrary;
class StatsStore;
class TockaTool;
class TrackpadHaptics;
class Updater;

struct PaneContext {
    PrefsStore* prefs = nullptr;
    SoundLibrary* library = nullptr;
    HotKeyCenter* hotKeys = nullptr;
    TrackpadHaptics* haptics = nullptr;
    ContextMonitor* context = nullptr;
    RippleOverlay* ripple = nullptr;
    Screens* screens = nullptr;
    PointerEvents* eventTap = nullptr;
    // Where the pointer moves (previews that look at it); none: they rest.
    PointerMotion* pointerMotion = nullptr;
    // The desktop pet; none: the shared one.
    PetWindowController* pet = nullptr;
    // Whether a compositor blends translucent windows; empty: not asked.
    std::function<bool()> compositorRunning;
    FrontAppWatcher* apps = nullptr;
    // Which installed app an id names (its name and icon), and the installed apps.
    AppIdentity* identity = nullptr;
    Updater* updater = nullptr;
    LoginItem* loginItem = nullptr;
    DesktopOpener* opener = nullptr;
    std::function<std::vector<TockaTool*>()> tools;
    // The app's clock; null stands for the system clock.
    Clock* clock = nullptr;
    // The click statistics (read as copies, reset by the stats pane).
    StatsStore* stats = nullptr;
    // The app's one desktop clipboard.
    Clipboard* clipboard = nullptr;

    // The app controller's operations.
    std::function<std::string()> currentSoundID;
    std::function<void(const std::string& soundID)> selectSound;
    std::function<void(const std::string& styleID)> previewScrollStyle;
    std::function<void()> showOnboarding;
    std::function<void(bool ignoreLastSeen)> showWhatsNew;
    // Whether the pointer tap runs (tocka hears clicks).
    std::function<bool()> tapRunning;
    // Whether the screen recorder's capture can run here, with the reason when not; empty: it can.
    std::function<Availability()> screenCapture;
    // Whether there is a microphone to record from; empty: not asked.
    std::function<Availability()> microphone;
};

} // namespace tocka
