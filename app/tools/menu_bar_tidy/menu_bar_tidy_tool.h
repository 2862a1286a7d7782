#pragma once
// Menu bar tidy as a tool: its five constants, given by the registry's system list, and
// everything else through the shared MenuBarTidyController. While the arrow exists the status
// menu gets one item, "Show Hidden Menu Bar Icons" while collapsed, else "Hide Menu Bar Icons".

#include "app/tools/tocka_tool.h"

namespace tocka {

class MenuBarTidyController;

class MenuBarTidyTool final : public TockaTool {
public:
    // `controller` empty: the shared one.
    explicit MenuBarTidyTool(ToolIdentity identity, MenuBarTidyController* controller = nullptr)
        : TockaTool(std::move(identity)), controller_(controller) {}

    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override;

private:
    MenuBarTidyController& controller();
    MenuBarTidyController* controller_;
};

} // namespace tocka
