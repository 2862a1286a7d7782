/*
 * Menu choices and direct fire() calls share one path that reads the handler anew each time.
 */
#include "app/shell/focus_menu_item.h"

namespace tocka {

FocusMenuItem::FocusMenuItem(const QString& title, QObject* parent) : QAction(title, parent) {
    connect(this, &QAction::triggered, this, &FocusMenuItem::fire);
}

void FocusMenuItem::fire() {
    if (handler) handler();
}

} // namespace tocka
