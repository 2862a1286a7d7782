#pragma once
// A menu item that runs a stored action: tools build their tray-menu items from it. Choosing
// the item (QAction::triggered) calls fire(), which runs `handler` when one is set and does
// nothing otherwise.
//
// The title is used as given: text from outside belongs through StatusMenuController::menuTitle
// first, so an "&" in it shows as it is. The handler should hold its owner weakly (a QPointer or
// a std::weak_ptr), since the menu may outlive the owner. Main thread.

#include <functional>

#include <QAction>
#include <QString>

namespace tocka {

class FocusMenuItem : public QAction {
    Q_OBJECT
public:
    // A new item without a handler.
    explicit FocusMenuItem(const QString& title, QObject* parent = nullptr);

    // Run when the item is chosen; none at first.
    std::function<void()> handler;

    // Runs `handler` when it is set.
    void fire();
};

} // namespace tocka
