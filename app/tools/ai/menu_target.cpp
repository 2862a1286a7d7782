/*
 * Keeps one replaceable function for each menu switch and runs it when the switch's item is
 * chosen. Items look the function up at that moment, so it may be installed after the item is
 * made.
 */
#include "app/tools/ai/menu_target.h"

#include <QAction>

#include "app/settings/controls/text_button.h"

namespace tocka {

MenuTarget& MenuTarget::shared() {
    static MenuTarget* target = new MenuTarget;
    return *target;
}

void MenuTarget::setAction(Action action, std::function<void()> perform) {
    // The enum value is the array index, so a new Action needs a larger array.
    actions_[static_cast<std::size_t>(action)] = std::move(perform);
}

bool MenuTarget::hasAction(Action action) const {
    return static_cast<bool>(actions_[static_cast<std::size_t>(action)]);
}

void MenuTarget::perform(Action action) const {
    // A copy: the action may install another one.
    const std::function<void()> run = actions_[static_cast<std::size_t>(action)];
    if (run) run();
}

QAction* MenuTarget::makeItem(const QString& title, bool on, Action action) {
    auto* item = new QAction(escapedMnemonic(title));
    item->setCheckable(true);
    item->setChecked(on);
    // Having this target as context ends the connection when either object goes.
    QObject::connect(item, &QAction::triggered, this, [this, action] { perform(action); });
    return item;
}

} // namespace tocka
