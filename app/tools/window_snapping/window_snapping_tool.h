#pragma once
// Window snapping as a tool: its five constants, given by the registry's system list, and
// everything else through the shared WindowSnapController: start follows the settings, the pane
// edits them, and the status menu gets one "Snap Window" item whose submenu lists the fifteen
// actions (a separator after "Maximise") and, after a separator, the user's layouts.

#include "app/tools/tocka_tool.h"

namespace tocka {

class WindowSnapController;

class WindowSnappingTool final : public TockaTool {
public:
    // `controller` empty: the shared one.
    explicit WindowSnappingTool(ToolIdentity identity, WindowSnapController* controller = nullptr)
        : TockaTool(std::move(identity)), controller_(controller) {}

    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override;

private:
    WindowSnapController& controller();
    WindowSnapController* controller_;
};

} // namespace tocka
