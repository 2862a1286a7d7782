#pragma once
// Keep awake as a tool: its five constants, given by the registry's system list, and everything
// else through the shared KeepAwakeController. The status menu gets one item, "Keep Awake: "
// and the status text (a filled cup while something keeps the computer awake), whose submenu
// holds "Not held: …" while the desktop refuses the hold, "Off" (checked while no manual
// session runs) and the four session lengths.

#include "app/tools/tocka_tool.h"

namespace tocka {

class KeepAwakeController;

class KeepAwakeTool final : public TockaTool {
public:
    // `controller` empty: the shared one.
    explicit KeepAwakeTool(ToolIdentity identity, KeepAwakeController* controller = nullptr)
        : TockaTool(std::move(identity)), controller_(controller) {}

    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override;

private:
    KeepAwakeController& controller();
    KeepAwakeController* controller_;
};

} // namespace tocka
