#pragma once
// tocka in the panel: the tray icon, which shows at a glance whether tocka is on, off or
// recording, and its menu: the master switch, the click sound, the haptics and ripple switches,
// the screen recorder, the statistics, What's New, every tool's own items, the settings, the
// update check and Quit.
//
// The menu is not kept up to date while it is closed: it is thrown away and built again from
// the current state each time it is about to open, so what it shows is the moment of opening.
// The icon is redrawn whenever the app controller asks (updateIcon).
//
// Every text from outside (sound and family names) is shown as it is: an "&" in it is doubled
// so the menu does not read it as a mnemonic. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include "app/settings/settings_navigation.h"
#include "render/icons/status_icon.h"

class QAction;
class QMenu;

namespace tocka {

class PointerEvents;
class PrefsStore;
class RecorderController;
class SoundLibrary;
class TockaTool;
class Updater;

class StatusMenuController : public QObject {
    Q_OBJECT
public:
    static constexpr int kIconSizes[] = {16, 22, 24, 32, 48};

    // What the menu and the icon read, all at the moment of building or drawing. Each must
    // outlive the controller.
    struct Sources {
        PrefsStore& prefsStore;
        SoundLibrary& library;
        PointerEvents& eventTap;          // running: tocka hears clicks
        RecorderController& recorder;
        SettingsNavigation& navigation;
        Updater* updater = nullptr;       // none: no update checks in this run
        std::function<std::vector<TockaTool*>()> tools; // in registry order
        std::function<bool()> ownRecordingActive;
        std::function<std::string()> currentSoundID;
    };

    // What the items do. The recorder's actions are optional: an item whose action is missing
    // is shown disabled, because the screen recorder cannot do it in this version.
    struct Actions {
        std::function<void()> toggleEnabled;
        std::function<void(const std::string& soundID)> selectSound;
        std::function<void()> nextSound;
        std::function<void(std::optional<SettingsPane>)> openSettings;
        std::function<void(bool ignoreLastSeen)> showWhatsNew;
        std::function<void()> showOnboarding;
        // "Check for Updates…": shows the settings' Updates pane and starts a check there.
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
        std::function<void()> newRecording;
        std::function<void()> recordArea;
        std::function<void()> stopRecording;
        std::function<void()> openRecordings;
    };

    // Creates the tray icon (not shown yet) and its empty menu and draws the icon once.
    StatusMenuController(Sources sources, Actions actions, QObject* parent = nullptr);
    ~StatusMenuController() override;
    StatusMenuController(const StatusMenuController&) = delete;
    StatusMenuController& operator=(const StatusMenuController&) = delete;

    // Shows the icon in the tray. Without a tray host tocka runs on (a second launch opens the
    // settings); the icon appears when a tray host starts.
    void show();

    // Draws the icon for the current state and sets it with its tool tip.
    void updateIcon();
    // Empties the menu and builds it from the current state; runs as the menu is about to open.
    void rebuildMenu();

    QMenu* menu() const { return menu_.get(); }
    // "Settings…" (Ctrl+,) and "Quit tocka" (Ctrl+Q), the menu items whose keys also work in
    // tocka's windows: added to each window, their keys work while it is the active one.
    QList<QAction*> windowActions() const { return {settingsAction_, quitAction_}; }
    const QSystemTrayIcon& trayIcon() const { return tray_; }
    // The look drawn by the last updateIcon.
    StatusIconState iconState() const { return iconState_; }

    // "Stop Recording (m:ss)" for the seconds since the recording started (cut to whole
    // seconds; minutes are not limited).
    static QString stopRecordingTitle(double elapsedSeconds);
    // The update item's title: "Check for Updates…", or with the reason it is greyed.
    static QString updatesTitle(const Updater* updater);
    // `text` for a menu title: every "&" doubled so it shows as it is.
    static QString menuTitle(const QString& text);
    static QString menuTitle(const std::string& text) { return menuTitle(QString::fromStdString(text)); }
    // The icon of `state` at every size of kIconSizes, drawn with `ink`; `active` (tocka on
    // and hearing clicks) keeps the click ring at full strength while recording.
    static QIcon makeIcon(const QColor& ink, StatusIconState state, bool active = true);
    // The panel's text colour as far as the application can tell.
    static QColor panelInk();

private:
    QAction* addItem(QMenu& menu, const QString& title, std::function<void()> action);
    void addRecordingItems();
    void addToolsMenu();
    QMenu* makeSoundMenu(const std::string& currentSoundID);
    QMenu* newSubmenu();
    void toggleHaptics();
    void toggleRipple();
    void openTools();
    void checkForUpdates();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    Sources sources_;
    Actions actions_;
    std::unique_ptr<QMenu> menu_;
    // The submenus of the current build; replaced by the next build.
    std::vector<std::unique_ptr<QMenu>> submenus_;
    // Kept across builds; owned by the controller.
    QAction* settingsAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QSystemTrayIcon tray_;
    StatusIconState iconState_ = StatusIconState::on;
};

} // namespace tocka
