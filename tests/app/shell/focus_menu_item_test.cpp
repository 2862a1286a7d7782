#include "app/shell/focus_menu_item.h"

#include <memory>

#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(FocusMenuItemTest, ChoosingTheItemRunsItsHandlerAndWithoutOneNothing) {
    QMenu menu;
    auto* item = new FocusMenuItem(QStringLiteral("Start Focus"), &menu);
    menu.addAction(item);
    EXPECT_EQ(item->text(), QStringLiteral("Start Focus"));
    EXPECT_FALSE(item->handler) << "a new item has no handler";
    item->trigger(); // nothing happens, nothing breaks
    item->fire();

    // A handler that holds its owner weakly, as the tools write them.
    auto owner = std::make_unique<QObject>();
    int runs = 0;
    item->handler = [owner = QPointer<QObject>(owner.get()), &runs] {
        if (owner) ++runs;
    };
    item->trigger();
    item->fire();
    EXPECT_EQ(runs, 2);

    owner.reset();
    item->trigger();
    EXPECT_EQ(runs, 2) << "the owner is gone";
}

} // namespace
} // namespace tocka
