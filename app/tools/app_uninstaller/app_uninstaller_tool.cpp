/*
 * Connects the uninstaller to the rest of the app: its menu item, its settings pane and the one
 * model behind them. model() gathers the system services on its first call and returns the same
 * model from then on, so a reopened pane finds the earlier state.
 */
#include "app/tools/app_uninstaller/app_uninstaller_tool.h"

#include <cstdlib>
#include <unistd.h>

#include <QCoreApplication>

#include "app/app_controller.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/settings_navigation.h"
#include "app/shell/app_services.h"
#include "app/shell/focus_menu_item.h"
#include "app/tools/app_uninstaller/app_uninstaller_pane.h"
#include "app/tools/app_uninstaller/uninstall_model.h"
#include "platform/linux/pidfd_process_quitter.h"
#include "platform/linux/proc_system_stats.h"
#include "platform/linux/x11_window_closer.h"

namespace tocka {

AppUninstallerTool& AppUninstallerTool::shared() {
    // Never deleted, so no destructor runs while other static objects are torn down at exit.
    static AppUninstallerTool* tool = new AppUninstallerTool();
    return *tool;
}

AppUninstallerTool::AppUninstallerTool()
    : TockaTool({kID, "App Uninstaller", "xmark.bin",
                 "Drop an app to move it to the Trash, with the files it leaves behind.", ToolCategory::utilities}) {}

UninstallModel& AppUninstallerTool::model() {
    if (!model_) {
        // Both are static because the model gets only the quitter's address, and the captureless
        // lambdas need stats to outlive them.
        static ProcSystemStats stats;
        static PidfdProcessQuitter quitter([](std::int32_t pid) { return stats.processStartTime(pid); },
                                           [](std::int32_t pid) { return X11WindowCloser::closeWindowsOf(pid); });
        UninstallModel::Services services;
        services.apps = AppServices::shared().frontApps();
        services.identity = AppServices::shared().appIdentity();
        services.quitter = &quitter;
        services.processes = [] { return UserProcesses::list(std::uint32_t(::getuid())); };
        // realpath allocates its result, so it is copied and then freed. If it fails,
        // ownExecutable stays empty and refreshVerdict() leaves that fact out.
        if (char* own = ::realpath(QCoreApplication::applicationFilePath().toLocal8Bit().constData(), nullptr)) {
            services.ownExecutable = own;
            std::free(own);
        }
        model_ = std::make_unique<UninstallModel>(std::move(services));
    }
    return *model_;
}

QWidget* AppUninstallerTool::makeSettingsPane() {
    return new AppUninstallerPane(model(), AppServices::shared().desktopOpener());
}

QList<QAction*> AppUninstallerTool::menuItems() {
    auto* item = new FocusMenuItem(QStringLiteral("Uninstall an App…"));
    item->setIcon(SymbolIcon::icon(symbol()));
    item->handler = [] { AppUninstallerTool::shared().openPane(); };
    return {item};
}

void AppUninstallerTool::openPane() {
    SettingsNavigation::shared().setTool(std::string(kID));
    AppController::shared().openSettings();
}

} // namespace tocka
