#pragma once
// KeyboardMenuItem: a tray-menu item of the keyboard tools (keyboard sounds, the text expander,
// clipboard history) that runs the action it was made with when chosen. It exists only in this
// form, made with a title and a handler; its creator sets its state (the check mark of an on/off
// item) afterwards. The title is used as given (see FocusMenuItem). Main thread.

#include <functional>

#include <QString>

#include "app/shell/focus_menu_item.h"

namespace tocka {

class KeyboardMenuItem : public FocusMenuItem {
    Q_OBJECT
public:
    KeyboardMenuItem(const QString& title, std::function<void()> handler, QObject* parent = nullptr)
        : FocusMenuItem(title, parent) {
        this->handler = std::move(handler);
    }
};

} // namespace tocka
