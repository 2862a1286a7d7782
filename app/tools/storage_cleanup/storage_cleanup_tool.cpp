/*
 * Builds the storage cleanup tool and connects its scanner to the rest of the app. The shared
 * instance fills in its services once, on first use; the cache name lookup among them is called
 * from the scan's worker thread and hops to the main thread for its answer. The settings pane
 * works on the tool itself, while the menu item needs only the openPane service.
 */
#include "app/tools/storage_cleanup/storage_cleanup_tool.h"

#include <QCoreApplication>

#include "app/app_controller.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/settings_navigation.h"
#include "app/shell/app_services.h"
#include "app/shell/focus_menu_item.h"
#include "app/tools/storage_cleanup/storage_cleanup_pane.h"
#include "platform/linux/app_identity.h"
#include "platform/ports/front_app_watcher.h"

namespace tocka {

namespace {
// The name of an app cache folder: the installed app whose id or program is the folder's name,
// marked while the app runs.
std::string storageCacheName(const std::string& folder) {
    AppServices& services = AppServices::shared();
    const QString name = QString::fromUtf8(folder);
    QString shown = name;
    QString id;
    if (AppIdentity* identity = services.appIdentity()) {
        // The first entry whose id or program equals the folder name wins. Without a match the
        // folder name is shown and id stays empty.
        for (const DesktopEntry& e : identity->installedApps()) {
            if (e.id == name || e.execBinary == name) {
                shown = e.name.isEmpty() ? name : e.name;
                id = e.id;
                break;
            }
        }
    }
    if (FrontAppWatcher* apps = services.frontApps()) {
        const QSet<QString> running = apps->runningAppIds();
        // Both names are tried because the folder may be named after the program: folder "foo"
        // matched to id "org.example.Foo" is marked when either is in the running set.
        if (running.contains(name) || (!id.isEmpty() && running.contains(id)))
            shown += QStringLiteral(" (running)");
    }
    return shown.toStdString();
}
} // namespace

StorageCleanupTool& StorageCleanupTool::shared() {
    static StorageCleanupTool* tool = [] {
        Services s;
        // The scan asks from its own thread; the app services answer on the main thread.
        s.scanner.cacheName = [](const std::string& folder) {
            std::string out = folder;
            // The worker waits here until the lookup has run, so capturing out by reference is
            // sound. Called on the main thread itself, this would deadlock.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&out, folder] { out = storageCacheName(folder); },
                Qt::BlockingQueuedConnection);
            return out;
        };
        s.opener = AppServices::shared().desktopOpener();
        s.openPane = [] {
            SettingsNavigation::shared().setTool(std::string(kID));
            AppController::shared().openSettings();
        };
        return new StorageCleanupTool(std::move(s));
    }();
    return *tool;
}

// The scanner copies its part of services before services_ takes the whole by move. Members
// initialise in declaration order, so services_ must stay declared after scanner.
StorageCleanupTool::StorageCleanupTool(Services services, std::shared_ptr<DefaultsStore> store)
    : TockaTool({kID, "Storage Cleanup", "internaldrive",
                 "Find space taken by caches, build leftovers and old installers. Items only ever move to the Trash.",
                 ToolCategory::system}),
      settings(kID, StorageCleanupSettings{}, std::move(store)), scanner(services.scanner),
      services_(std::move(services)) {}

QWidget* StorageCleanupTool::makeSettingsPane() { return new StorageCleanupPane(*this); }

QList<QAction*> StorageCleanupTool::menuItems() {
    auto* item = new FocusMenuItem(QStringLiteral("Storage Cleanup\u2026"));
    item->setIcon(SymbolIcon::icon(symbol()));
    auto open = services_.openPane;
    // The handler holds its own copy of openPane, so it does not reach back into the tool; an
    // empty function makes the click do nothing.
    item->handler = [open] {
        if (open) open();
    };
    return {item};
}

} // namespace tocka
