/*
 * Connects the tool interface to one controller, the injected one or else the shared one, for
 * starting, the settings pane and the menu. A menu item is built from the controller's state when
 * menuItems() runs, so its text, icon and check mark show that moment. Its actions run later and
 * reach the controller through a guarded pointer.
 */
#include "app/tools/keep_awake/keep_awake_tool.h"

#include <QMenu>
#include <QPointer>

#include "app/settings/controls/symbol_icon.h"
#include "app/shell/status_menu.h"
#include "app/tools/keep_awake/keep_awake_controller.h"
#include "app/tools/keep_awake/keep_awake_pane.h"
#include "app/tools/system_tool_menu_item.h"

namespace tocka {

KeepAwakeController& KeepAwakeTool::controller() { return controller_ ? *controller_ : KeepAwakeController::shared(); }

void KeepAwakeTool::start() { controller().start(); }

QWidget* KeepAwakeTool::makeSettingsPane() { return new KeepAwakePane(controller()); }

QList<QAction*> KeepAwakeTool::menuItems() {
    KeepAwakeController* c = &controller();
    auto* item = new QAction(StatusMenuController::menuTitle(QStringLiteral("Keep Awake: ") + c->statusText()));
    item->setIcon(SymbolIcon::icon(c->reason() ? "cup.and.saucer.fill" : "cup.and.saucer"));
    auto* submenu = new QMenu;
    submenu->setTitle(item->text());
    // QAction::setMenu() does not take ownership and the submenu has no parent, so its life is
    // tied to the item here; without this each built menu would leave a submenu behind.
    QObject::connect(item, &QObject::destroyed, submenu, &QObject::deleteLater);
    item->setMenu(submenu);

    if (const std::optional<QString> error = c->holdError()) {
        auto* notHeld = submenu->addAction(StatusMenuController::menuTitle(*error));
        notHeld->setEnabled(false);
        submenu->addSeparator();
    }
    // The actions may be triggered after the controller is gone; the guard then reads null and the
    // click does nothing.
    QPointer<KeepAwakeController> guard(c);
    auto* off = new SystemToolMenuItem(QStringLiteral("Off"),
                                       [guard] {
                                           if (guard) guard->endSession();
                                       },
                                       submenu);
    off->setCheckable(true);
    // Follows the manual session, not reason(), so "Off" can be checked while the icon shows a
    // filled cup.
    off->setChecked(!c->session());
    submenu->addAction(off);
    submenu->addSeparator();
    for (KeepAwakeDuration duration : KeepAwakeDurations::allCases) {
        const std::string_view title = KeepAwakeDurations::title(duration);
        submenu->addAction(new SystemToolMenuItem(QString::fromUtf8(title.data(), qsizetype(title.size())),
                                                  [guard, duration] {
                                                      if (guard) guard->startSession(duration);
                                                  },
                                                  submenu));
    }
    return {item};
}

} // namespace tocka
