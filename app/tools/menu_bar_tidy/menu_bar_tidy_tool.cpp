/*
 * Forwards the tool's start, pane and status menu item to one controller, the one given at
 * construction or else the shared one, looked up on each call.
 */
#include "app/tools/menu_bar_tidy/menu_bar_tidy_tool.h"

#include <QPointer>

#include "app/settings/controls/symbol_icon.h"
#include "app/tools/menu_bar_tidy/menu_bar_tidy_controller.h"
#include "app/tools/menu_bar_tidy/menu_bar_tidy_pane.h"
#include "app/tools/system_tool_menu_item.h"

namespace tocka {

MenuBarTidyController& MenuBarTidyTool::controller() {
    return controller_ ? *controller_ : MenuBarTidyController::shared();
}

void MenuBarTidyTool::start() { controller().start(); }

QWidget* MenuBarTidyTool::makeSettingsPane() { return new MenuBarTidyPane(controller()); }

QList<QAction*> MenuBarTidyTool::menuItems() {
    MenuBarTidyController* c = &controller();
    if (!c->hasToggleItem()) return {};
    // The item's action can run after the controller is gone; the guard then turns it into a
    // no-op. The title is fixed when the item is made, but the click reads the current state.
    QPointer<MenuBarTidyController> guard(c);
    auto* item = new SystemToolMenuItem(
        c->collapsed() ? QStringLiteral("Show Hidden Menu Bar Icons") : QStringLiteral("Hide Menu Bar Icons"), [guard] {
            if (guard) guard->setCollapsed(!guard->collapsed());
        });
    item->setIcon(SymbolIcon::icon(symbol()));
    return {item};
}

} // namespace tocka
