#pragma once
// Storage Cleanup: app caches, package caches, thumbnails and old installers in the home
// folder, and its largest files, moved to the Trash after the user ticks them. Nothing runs at
// launch; the pane starts every scan. The scanner and its results live as long as the tool.
// Settings under "tool.storage-cleanup" (the large-file threshold).

#include <functional>
#include <memory>

#include "app/tools/storage_cleanup/storage_scanner.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/cleanup/storage_cleanup_settings.h"

namespace tocka {

class DesktopOpener;

class StorageCleanupTool final : public TockaTool {
public:
    static constexpr const char* kID = "storage-cleanup";

    struct Services {
        StorageScanner::Services scanner;
        DesktopOpener* opener = nullptr; // "Show in Files", "Open Trash"
        std::function<void()> openPane;  // shows this tool's pane in the settings window
    };

    static StorageCleanupTool& shared();
    explicit StorageCleanupTool(Services services,
                                std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults());

    void start() override {}
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override;

    ToolSettings<StorageCleanupSettings> settings;
    StorageScanner scanner;
    DesktopOpener* opener() const { return services_.opener; }

private:
    Services services_;
};

} // namespace tocka
