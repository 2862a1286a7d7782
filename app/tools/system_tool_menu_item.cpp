/*
 * Connects the action's own triggered signal to a stored callback, so choosing the item calls it;
 * an empty callback does nothing.
 */
#include "app/tools/system_tool_menu_item.h"

#include "app/shell/status_menu.h"

namespace tocka {

SystemToolMenuItem::SystemToolMenuItem(const QString& title, Handler handler, QObject* parent)
    : QAction(StatusMenuController::menuTitle(title), parent), handler_(std::move(handler)) {
    connect(this, &QAction::triggered, this, &SystemToolMenuItem::run);
}

void SystemToolMenuItem::run() {
    if (handler_) handler_();
}

} // namespace tocka
