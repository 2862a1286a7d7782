/*
 * Connects the tool's hooks to a snap controller, either the one given at construction or the
 * shared one. Starting and the settings pane pass straight to it, while the menu is built from the
 * settings as they stand at that moment. Menu entries carry only an action or a layout id and call
 * the controller when chosen.
 */
#include "app/tools/window_snapping/window_snapping_tool.h"

#include <QMenu>
#include <QPointer>

#include "app/settings/controls/symbol_icon.h"
#include "app/shell/status_menu.h"
#include "app/tools/system_tool_menu_item.h"
#include "app/tools/window_snapping/window_snap_controller.h"
#include "app/tools/window_snapping/window_snap_pane.h"

namespace tocka {

WindowSnapController& WindowSnappingTool::controller() {
    return controller_ ? *controller_ : WindowSnapController::shared();
}

void WindowSnappingTool::start() { controller().start(); }

QWidget* WindowSnappingTool::makeSettingsPane() { return new WindowSnapPane(controller()); }

QList<QAction*> WindowSnappingTool::menuItems() {
    auto* item = new QAction(QStringLiteral("Snap Window"));
    item->setIcon(SymbolIcon::icon(symbol()));
    auto* submenu = new QMenu;
    submenu->setTitle(item->text());
    // QAction::setMenu does not take ownership and the submenu has no parent, so it is tied to the
    // item's destruction here; its entries go with it.
    QObject::connect(item, &QObject::destroyed, submenu, &QObject::deleteLater);
    item->setMenu(submenu);

    WindowSnapController* c = &controller();
    // The menu may outlive a controller passed in from outside; an entry chosen after that does
    // nothing.
    QPointer<WindowSnapController> guard(c);
    const WindowSnapSettings value = c->settings.value();
    for (SnapAction action : SnapActions::allCases) {
        auto* entry = new SystemToolMenuItem(QString::fromUtf8(SnapActions::title(action).data(),
                                                                qsizetype(SnapActions::title(action).size())),
                                             [guard, action] {
                                                 if (guard) guard->snap(action);
                                             },
                                             submenu);
        // Actions without a stored key get no key tooltip.
        if (const auto key = value.hotkeys.find(std::string(SnapActions::rawValue(action))); key != value.hotkeys.end())
            entry->setToolTip(QString::fromStdString(key->second.display));
        submenu->addAction(entry);
        if (action == SnapAction::maximize) submenu->addSeparator();
    }
    if (!value.layouts.empty()) {
        submenu->addSeparator();
        for (const CustomLayout& layout : value.layouts) {
            // Holding the id instead of the rectangle leaves the layout to be looked up when the
            // entry is chosen.
            const std::string id = layout.id;
            submenu->addAction(new SystemToolMenuItem(QString::fromStdString(layout.name),
                                                      [guard, id] {
                                                          if (guard) guard->applyLayout(id);
                                                      },
                                                      submenu));
        }
    }
    // QMenu hides its actions' tooltips by default, so the hot keys set above would not show
    // without this.
    submenu->setToolTipsVisible(true);
    return {item};
}

} // namespace tocka
