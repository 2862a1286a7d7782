#pragma once
// Modes: one click sets tocka up for recording, coding, focus, calls or quiet, and clearing the
// mode puts back what the user had, where the user has not changed it since.
//
// The tool owns the list of modes (the five built-ins, the user's edited copies of them and the
// user's own modes), switches a mode on or off by writing the preferences in one assignment,
// keeps what the mode replaced in its stored record "tool.modes", registers a global hot key
// "modes.<mode id>" per mode that has one, puts the "Mode" submenu into the status menu and
// opens the "Modes" dashboard window.
//
// It is the one place that announces mode changes: after every switch it posts
// "tocka.modeChanged" on the notification bus with the id of the mode now on as the object (no
// object while no mode is on) and no user info, and once from start() when a mode was still on
// at the last quit. A post of that name that carries a "source" entry in its user info is a
// request: the tool switches to the mode whose id is the object (text), or switches modes off
// when the object is missing or not text. A request that changes nothing is not announced.
//
// Ids identify modes everywhere. A custom mode whose id is a built-in's or repeats an earlier
// custom mode's stays stored but is not shown, with one "tocka: " line in the log.
//
// Main thread only: the views, the menu, hot-key actions and requests (the bus delivers on the
// main thread) all run there.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/modes/focus_mode.h"
#include "core/modes/modes_settings.h"
#include "core/prefs/hot_key_spec.h"

namespace tocka {

class HotKeyCenter;
class NotificationBus;
class PrefsStore;
class WindowManager;
struct BusNotification;

class ModesTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "modes";
    // A mode's global hot key is registered under this prefix + the mode's id.
    static constexpr const char* kHotKeyPrefix = "modes.";
    // A mode the user adds has this prefix + eight lower-case hexadecimal digits as its id.
    static constexpr const char* kCustomIDPrefix = "custom-";
    static constexpr int kCustomIDDigits = 8;
    // Random ids drawn before addMode stops drawing and counts up to a free one instead (only
    // a broken source of randomness gets there).
    static constexpr int kMaxIDDraws = 64;
    // What a new mode is: "My mode" with the star, setting the press volume to 40 %.
    static constexpr const char* kNewModeName = "My mode";
    static constexpr const char* kNewModeSymbol = "star";
    static constexpr double kNewModePressVolume = 0.4;

    // The dashboard window.
    static constexpr const char* kDashboardWindowID = "focus.modes";
    static constexpr int kDashboardWidth = 420;
    static constexpr int kDashboardHeight = 210;
    static constexpr int kDashboardPadding = 16;

    // Menu titles longer than this many pixels (in the menu font) are cut short with "…".
    static constexpr int kMenuTitleMaxWidth = 260;

    // The shared services, reached when first needed (the hot-key centre only once a mode has
    // a hot key), so creating the tool touches none of them.
    struct Services {
        std::function<PrefsStore&()> prefs;
        std::function<HotKeyCenter&()> hotKeys;
        std::function<NotificationBus&()> bus;
        std::function<WindowManager&()> windows;
        // A fresh id for a new mode; randomCustomID() in the app.
        std::function<std::string()> newModeID = &ModesTool::randomCustomID;
    };

    // The tool of the app, over the app's preference store, hot-key centre, notification bus
    // and window registry; created on first use and kept for the life of the process.
    static ModesTool& shared();

    // The services must outlive the tool. The settings box reads `store`.
    explicit ModesTool(Services services, std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                       QObject* parent = nullptr);

    // Registers the hot keys, announces the mode still on from the last run (the preferences
    // already hold its values), then starts carrying out requests. Once; later calls do nothing.
    void start() override;
    // The modes pane, with no mode open for editing.
    QWidget* makeSettingsPane() override;
    // One item, "Mode" (or "Mode: " and the active mode's name), opening a submenu with a
    // checkable item per mode, a separator, "Clear Mode" (enabled only while a mode is on) and
    // "Modes Dashboard…".
    QList<QAction*> menuItems() override;

    ToolSettings<ModesSettings> settings;

    // The modes in display order: the built-ins (each replaced by the user's copy where there is
    // one), then the custom modes in the order they were added, each id once.
    std::vector<FocusMode> allModes() const;
    // The mode that is on; none when no mode is on or no shown mode has the stored id.
    std::optional<FocusMode> activeMode() const;
    // The stored id of the mode that is on.
    std::optional<std::string> activeID() const;

    // Switches `mode` on in place of the mode that is on, or, given none, switches modes off:
    // one assignment of the preferences, one of the record, one announcement.
    void switchMode(const std::optional<FocusMode>& mode);
    // Switches the mode with that id off when it is on, else on; nothing for an unknown id.
    void toggleMode(const std::string& modeID);

    // Appends a new custom mode under an id no mode has (built-in, edited or custom, shown or
    // not), stores it and returns it.
    FocusMode addMode();
    // Stores an edited mode: a built-in as the user's copy (no copy when it equals the
    // built-in), a custom mode in place of the first custom mode with its id (nothing when
    // there is none). The preferences are not touched, even for the mode that is on.
    void saveMode(const FocusMode& mode);
    // Switches the mode off first when it is on, then removes every custom mode with its id and
    // its hot key.
    void deleteMode(const FocusMode& mode);
    // Drops the user's copy of the built-in with that id; preferences and hot key stay.
    void resetMode(const std::string& modeID);
    // Stores (or, with none, removes) the mode's hot key and registers the hot keys again.
    void setHotKey(const std::optional<HotKeySpec>& spec, const std::string& modeID);
    // Opens the "Modes" window, or brings the open one to the front.
    void openDashboard();

    // Carries out a request (a post with a "source" entry); ignores announcements.
    void handleModeChanged(const BusNotification& notification);
    // Removes the hot keys registered last and registers one per shown mode with a stored key.
    void registerHotKeys();
    // The hot-key ids registered last, accepted by the desktop or not.
    const std::set<std::string>& registeredHotKeyIDs() const { return registeredHotKeyIDs_; }
    // Why the desktop refused the mode's hot key; none when it was accepted or there is none.
    std::optional<QString> hotKeyRefusal(const std::string& modeID) const;
    // The hot-key centre, for views that follow its outcomes.
    HotKeyCenter& hotKeyCenter() const { return services_.hotKeys(); }

    // "modes." + the mode's id.
    static std::string hotKeyID(const std::string& modeID);
    // "custom-" + the first eight characters, lower-cased, of a new random UUID's text.
    static std::string randomCustomID();
    // A mode's name as a menu title: cut short with "…" beyond kMenuTitleMaxWidth, each "&"
    // doubled.
    static QString menuTitle(const std::string& name);

signals:
    // The stored record was assigned; sent from the event loop, once for any number of
    // assignments in a row. Views redraw on it.
    void changed();

private:
    void store(ModesSettings record);
    void announce(const std::optional<std::string>& activeID);
    bool idTaken(const std::string& modeID) const;

    Services services_;
    std::set<std::string> registeredHotKeyIDs_;
    // The last line logged about hidden modes, so a list is reported once, not at every read.
    mutable std::string loggedHiddenModes_;
    bool changePending_ = false;
    bool started_ = false;
};

} // namespace tocka
