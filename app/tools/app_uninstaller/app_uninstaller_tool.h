#pragma once
// App Uninstaller: the user drops or chooses an app (a desktop entry or an AppImage), learns
// whether tocka may remove it, and moves it with the leftovers they tick to the Trash. No
// settings, nothing stored; one model for the life of the process.

#include <memory>

#include "app/tools/tocka_tool.h"

namespace tocka {

class UninstallModel;

class AppUninstallerTool final : public TockaTool {
public:
    static constexpr const char* kID = "app-uninstaller";

    static AppUninstallerTool& shared();

    void start() override {}
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override;

    // Made on first use, kept until the process ends.
    UninstallModel& model();
    // Shows this tool's pane in the settings window.
    void openPane();

private:
    AppUninstallerTool();
    std::unique_ptr<UninstallModel> model_;
};

} // namespace tocka
