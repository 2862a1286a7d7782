#pragma once
// The working half of the storage cleanup tool: runs cleanup scans and large-file searches on
// threads of their own, moves chosen items to the Trash (strictly: only what the scan saw), and
// publishes the results on the main thread (changed()). One scanner lives as long as its tool;
// work still running when it goes publishes nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "core/cleanup/storage_scan.h"

namespace tocka {

class StorageScanner : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The places of a scan, read afresh at each start; null: CleanupPlaces::current().
        std::function<CleanupPlaces()> places;
        // The shown name of an app cache folder; null: the folder name.
        std::function<std::string(const std::string&)> cacheName;
        const Clock* clock = nullptr; // null: the system clock
    };

    explicit StorageScanner(Services services, QObject* parent = nullptr);
    ~StorageScanner() override;

    // Published, main thread only.
    std::vector<CleanupItem> items;
    bool scanning = false;
    double progress = 0;
    QString status;
    std::optional<Date> lastScan;
    std::optional<std::int64_t> trashBytes;
    bool trashUnreadable = false;
    std::vector<std::string> notes; // places skipped by the last scan, with why
    std::uint64_t unreadableFolders = 0;
    std::vector<CleanupItem> largeFiles;
    bool largeScanning = false;
    QString largeStatus;
    bool largeScanned = false;
    bool trashing = false;
    std::optional<QString> message;

    void scan();
    void cancelScan();
    void moveToTrash(const std::vector<CleanupItem>& items, std::function<void()> completion = {});
    void findLargeFiles(std::int64_t thresholdMB);
    void cancelLargeFiles();

    // "Looked at 12,000 files, found 3…" in the current locale's grouping.
    static QString lookedAtText(std::uint64_t count, std::size_t found);
    static QString largeEndText(std::uint64_t count, bool stopped);

signals:
    void changed();

private:
    struct Shared; // what the workers and the scanner share
    std::shared_ptr<Shared> shared_;
    Services services_;
    std::set<std::string> movedSinceScanStart_;
};

} // namespace tocka
