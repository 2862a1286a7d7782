/*
 * Runs scans, large-file searches and moves to the Trash, each on a detached thread, and publishes
 * what they find through the scanner's public fields. A start method sets its busy flag, copies
 * what the worker needs and returns; the worker posts progress and its result back to the main
 * thread, where the fields change and changed() is emitted. Workers never touch the scanner
 * directly: they hold a guarded pointer for posting and, for the two searches, shared cancel flags
 * that outlive it.
 */
#include "app/tools/storage_cleanup/storage_scanner.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include "core/foundation/xdg_dirs.h"

namespace tocka {

// Held by shared_ptr from both sides, so a detached worker can still read its flag after the
// scanner is destroyed. Each search has a flag of its own, so stopping one leaves the other
// running.
struct StorageScanner::Shared {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> largeCancelled{false};
};

namespace {
// Runs `f` on the main thread when `target` still exists then.
template <typename F>
void postToScanner(QPointer<StorageScanner> target, F f) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, f = std::move(f)]() mutable {
            // The pointer is tested on the main thread at delivery, not when posting, so work that
            // ends after the scanner is gone is dropped.
            if (target) f(*target);
        },
        Qt::QueuedConnection);
}

// A test switch: TOCKA_TEST_LARGE_FILES_PAUSE_MS makes the large-file search rest that long at
// each progress report (every few thousand files), so an end-to-end test can reach Stop while it
// runs. Unset in use.
int largeFilesTestPauseMs() {
    static const int ms = qEnvironmentVariableIntValue("TOCKA_TEST_LARGE_FILES_PAUSE_MS");
    return ms;
}
} // namespace

StorageScanner::StorageScanner(Services services, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), services_(std::move(services)) {}

StorageScanner::~StorageScanner() {
    // Asks running searches to stop without waiting for them. A move to the Trash has no such flag
    // and carries on, but its result is not published.
    shared_->cancelled = true;
    shared_->largeCancelled = true;
}

QString StorageScanner::lookedAtText(std::uint64_t count, std::size_t found) {
    return QStringLiteral("Looked at %1 files, found %2\u2026").arg(QLocale().toString(qulonglong(count))).arg(found);
}

QString StorageScanner::largeEndText(std::uint64_t count, bool stopped) {
    return (stopped ? QStringLiteral("Stopped after %1 files.") : QStringLiteral("Looked at %1 files."))
        .arg(QLocale().toString(qulonglong(count)));
}

// Ignored while a scan is running. The list from the previous scan stays in place until the new
// result replaces it.
void StorageScanner::scan() {
    if (scanning) return;
    scanning = true;
    progress = 0;
    status = QStringLiteral("Starting\u2026");
    message.reset();
    // Cleared before the thread starts, since an earlier cancelScan() leaves it set and the new
    // scan would see it.
    shared_->cancelled = false;
    // Starts a fresh record for this scan: if an item is moved while the scan runs, its path lands
    // here and the result below drops it, even if the worker had already seen the file.
    movedSinceScanStart_.clear();
    emit changed();
    const CleanupPlaces places = services_.places ? services_.places() : CleanupPlaces::current();
    const Date now = (services_.clock ? *services_.clock : Clock::system()).now();
    auto shared = shared_;
    auto cacheName = services_.cacheName;
    QPointer<StorageScanner> self(this);
    std::thread([self, shared, places, now, cacheName] {
        CleanupScanResult r = StorageScan::scan(places, cacheName, now, shared->cancelled,
                                                [self](double fraction, const std::string& text) {
                                                    postToScanner(self, [fraction, text](StorageScanner& s) {
                                                        s.progress = fraction;
                                                        s.status = QString::fromStdString(text);
                                                        emit s.changed();
                                                    });
                                                });
        postToScanner(self, [r = std::move(r)](StorageScanner& s) mutable {
            // Items moved while the scan ran are gone: they are not listed again.
            std::erase_if(r.items, [&](const CleanupItem& i) { return s.movedSinceScanStart_.count(i.path) > 0; });
            s.items = std::move(r.items);
            s.scanning = false;
            s.progress = 1;
            // A stopped scan is published like a finished one, with whatever items it returned,
            // and also updates lastScan.
            s.status = r.stopped ? QStringLiteral("Stopped.") : QString();
            s.trashBytes = r.trashBytes;
            s.trashUnreadable = r.trashUnreadable;
            s.notes = std::move(r.notes);
            s.unreadableFolders = r.unreadableFolders;
            s.lastScan = (s.services_.clock ? *s.services_.clock : Clock::system()).now();
            emit s.changed();
        });
    }).detach();
}

// Only raises the flag. scanning stays true until the worker's result arrives, so a scan() called
// before then is ignored.
void StorageScanner::cancelScan() { shared_->cancelled = true; }

void StorageScanner::findLargeFiles(std::int64_t thresholdMB) {
    if (largeScanning) return;
    largeScanning = true;
    largeStatus = QStringLiteral("Starting\u2026");
    shared_->largeCancelled = false;
    emit changed();
    const std::string home = services_.places ? services_.places().home : XdgDirs::home().string();
    auto shared = shared_;
    QPointer<StorageScanner> self(this);
    std::thread([self, shared, home, thresholdMB] {
        LargeFilesResult r = StorageScan::findLargeFiles(home, thresholdMB, shared->largeCancelled,
                                                         [self, shared](std::uint64_t looked, std::size_t found) {
                                                             postToScanner(self, [looked, found](StorageScanner& s) {
                                                                 // A report that arrives when no search is running
                                                                 // must not overwrite the closing status.
                                                                 if (!s.largeScanning) return;
                                                                 s.largeStatus = lookedAtText(looked, found);
                                                                 emit s.changed();
                                                             });
                                                             // Rests in slices of 20 ms so that a cancel is
                                                             // noticed between them. A pause of 50 gives three
                                                             // slices, 60 ms in all; 0 skips the loop.
                                                             for (int rested = 0; rested < largeFilesTestPauseMs() && !shared->largeCancelled;
                                                                  rested += 20)
                                                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                         });
        postToScanner(self, [r = std::move(r)](StorageScanner& s) mutable {
            s.largeFiles = std::move(r.items);
            s.largeScanning = false;
            s.largeScanned = true;
            s.largeStatus = largeEndText(r.lookedAt, r.stopped);
            // The same field is written by scan(), so it holds the count of whichever search
            // finished last.
            s.unreadableFolders = r.unreadableFolders;
            emit s.changed();
        });
    }).detach();
}

void StorageScanner::cancelLargeFiles() { shared_->largeCancelled = true; }

// An empty list, or a call while another move is running, returns at once without calling
// completion.
void StorageScanner::moveToTrash(const std::vector<CleanupItem>& list, std::function<void()> completion) {
    if (list.empty() || trashing) return;
    trashing = true;
    message.reset();
    emit changed();
    const std::string home = services_.places ? services_.places().home : XdgDirs::home().string();
    // The worker uses this raw pointer from its own thread, so an injected clock must outlive the
    // move.
    const Clock* clock = services_.clock;
    QPointer<StorageScanner> self(this);
    std::thread([self, list, home, clock, completion = std::move(completion)] {
        TrashOutcome out = StorageScan::moveToTrash(home, list, clock ? *clock : Clock::system());
        postToScanner(self, [out = std::move(out), completion](StorageScanner& s) {
            // Only paths reported as moved leave the two lists; an item that could not be moved
            // stays visible. A file may be in both lists, so both are filtered.
            std::erase_if(s.items, [&](const CleanupItem& i) { return out.moved.count(i.path) > 0; });
            std::erase_if(s.largeFiles, [&](const CleanupItem& i) { return out.moved.count(i.path) > 0; });
            s.movedSinceScanStart_.insert(out.moved.begin(), out.moved.end());
            // Adjusts the known Trash size without measuring it again: 500 bytes with 200 freed
            // becomes 700. An unknown size stays unknown.
            if (!out.moved.empty() && s.trashBytes) *s.trashBytes += out.freed;
            s.message = QString::fromUtf8(out.message());
            s.trashing = false;
            emit s.changed();
            // Runs last, on the main thread, with trashing already cleared, so completion sees the
            // updated lists and may start another move. It is not called if the scanner is gone.
            if (completion) completion();
        });
    }).detach();
}

} // namespace tocka
