#pragma once
// Menu bar tidy: up to three items of tocka's own on the desktop's status bar (an arrow, a thin
// divider and, optionally, a fainter always-hidden divider). Clicking the arrow stretches the
// divider to MenuBarTidyLayout::collapsedLength, pushing the icons left of it out of sight, and
// clicking again shrinks it back; Alt-click shows the always-hidden section; a right click
// opens a small menu. It can collapse again a while after the icons were shown.
//
// Everything goes through the StatusBar port. Where the desktop's panel places the tray icons
// itself (every X11 tray host) the port is unavailable: then nothing is ever created, whatever
// is stored, and the pane says why.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QTimer>

#include "app/tools/tool_settings.h"
#include "core/menu_bar_tidy/menu_bar_tidy_layout.h"
#include "platform/ports/status_bar.h"

class QMenu;

namespace tocka {

class MenuBarTidyController final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kToolID = "menu-bar-tidy";
    static constexpr const char* kToggleName = "tocka.tidy.toggle";
    static constexpr const char* kDividerName = "tocka.tidy.divider";
    static constexpr const char* kHiddenName = "tocka.tidy.hidden";

    struct Services {
        std::function<StatusBar&()> statusBar;
        // Opens the settings window on this tool's pane.
        std::function<void()> openSettings;
        // Pops `menu` up under the arrow (empty: at the pointer).
        std::function<void(QMenu& menu)> popUp;
    };

    static MenuBarTidyController& shared();

    explicit MenuBarTidyController(Services services,
                                   std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                                   QObject* parent = nullptr);
    ~MenuBarTidyController() override;

    ToolSettings<MenuBarTidySettings> settings;

    // Follows the settings from now on; once.
    void start();
    void setCollapsed(bool collapse);
    void toggleRevealingHidden();

    bool collapsed() const { return collapsed_; }
    bool revealingHidden() const { return revealingHidden_; }
    bool hasToggleItem() const { return toggleItem_ != 0; }
    bool autoCollapsePending() const { return autoCollapseTimer_.isActive(); }
    int autoCollapseIntervalMs() const { return autoCollapseTimer_.interval(); }
    // Whether the desktop lets tocka place items; the reason when not.
    Availability available() const { return services_.statusBar().available(); }

    // The arrow's click.
    void toggleClicked(StatusBar::Click click, bool alternate);
    // The right-click menu's items, built afresh (the menu shows them).
    void fillMenu(QMenu& menu);

signals:
    // collapsed, revealingHidden or the items changed.
    void changed();

private:
    void install(const MenuBarTidySettings& value);
    void uninstall();
    void applyLengths();
    void showMenu();
    void scheduleAutoCollapse();
    void autoCollapseFired();
    void removeItem(StatusItemId& item);

    Services services_;
    bool collapsed_ = false;
    bool revealingHidden_ = false;
    StatusItemId toggleItem_ = 0;
    StatusItemId divider_ = 0;
    StatusItemId hiddenDivider_ = 0;
    QTimer autoCollapseTimer_;
    std::optional<MenuBarTidySettings> installed_;
    bool started_ = false;
};

} // namespace tocka
