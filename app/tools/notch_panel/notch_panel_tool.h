#pragma once
// The top-centre panel as a tool: its five constants, given by the registry's system list; its
// start starts the shared NotchPanelController; its pane switches the panel and its widgets.
// No status-menu items.

#include "app/tools/tocka_tool.h"

namespace tocka {

class NotchPanelController;

class NotchPanelTool final : public TockaTool {
public:
    // `controller` empty: the shared one.
    explicit NotchPanelTool(ToolIdentity identity, NotchPanelController* controller = nullptr)
        : TockaTool(std::move(identity)), controller_(controller) {}

    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override { return {}; }

private:
    NotchPanelController& controller();
    NotchPanelController* controller_;
};

} // namespace tocka
