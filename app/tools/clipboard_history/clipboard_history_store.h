#pragma once
// The clipboard history's owner: the published ClipboardHistory, its file "clipboard.json" and
// the PNG files of image entries in "ClipboardImages", both in the given folder (the app's
// Application Support folder in the app).
//
// Loading: once per run (ensureLoaded), on a thread of its own at the lowest priority: the file is
// read, decoded and every entry's search text folded there, and the history comes back to the
// main thread, which never waits for it. Entries recorded meanwhile are added on top of the loaded ones, and no save is
// written before the load is in. A file that cannot be read or decoded is moved aside to
// "clipboard.json.unreadable-<UTC time>" with one log line, and the history starts empty; when it
// cannot be moved, this run never writes over it.
//
// Saving: 0.8 s after the last change (a newer change restarts the wait), the current history is
// encoded and written atomically (0600; folders 0700) on the store's io queue. A failed write is
// logged once and tried again at the next change. saveAtTermination() writes a pending save at
// once and waits for it, boundedly.
//
// The io queue ("com.tocka.clipboard-history", one thread) also decodes, re-encodes and hashes
// copied images, writes their files and deletes the files of dropped entries, in the order
// queued; the history itself is only touched on the main thread.
//
// Privacy: log lines name files and reasons, never anything copied.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include "core/clipboard/clipboard_history.h"
#include "core/foundation/clock.h"
#include "core/foundation/locked.h"

namespace tocka {

class ClipboardHistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "clipboard.json";
    static constexpr const char* kImagesFolderName = "ClipboardImages";
    static constexpr const char* kIoQueueLabel = "com.tocka.clipboard-history";
    static constexpr int kSaveDelayMs = 800;
    // Image data of this many bytes or more never enters the history.
    static constexpr qsizetype kMaxImageDataBytes = 40'000'000;
    // Images whose decoded pixels would take more than this (4 bytes a pixel) are not decoded.
    static constexpr qint64 kMaxDecodedImageBytes = qint64{256} << 20;
    // The longest saveAtTermination() waits for the io queue.
    static constexpr int kTerminationWaitMs = 3000;
    // The load thread's nice value: start-up and the user's work come before a long history.
    static constexpr int kLoadNice = 19;

    explicit ClipboardHistoryStore(std::filesystem::path folder, Clock& clock = Clock::system(),
                                   QObject* parent = nullptr);
    // Waits for the io queue's jobs (a pending save is not written; see saveAtTermination).
    ~ClipboardHistoryStore() override;

    const ClipboardHistory& history() const { return history_; }
    // The load was asked for (ensureLoaded).
    bool loaded() const { return loaded_; }
    // The load is in: the history holds what the file held.
    bool ready() const { return loaded_ && !loadResult_; }
    // Counts the history's changes: a search made at one revision fits only that one.
    quint64 revision() const { return revision_; }
    // The history's entries in display order with their search keys, made once per revision.
    std::shared_ptr<const ClipSearchIndex> searchIndex();
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path fileURL() const { return folder_ / kFileName; }
    // "ClipboardImages" in the folder, created (0700) on each call; a failure is ignored.
    std::filesystem::path imagesFolder() const;
    // The image file of an entry (ClipItem::storedImageFile), or none.
    std::optional<std::filesystem::path> imageURL(const ClipItem& item) const;

    // Starts reading "clipboard.json", once per run.
    void ensureLoaded();
    // Blocks until the load is in (quitting, tests).
    void waitUntilReady();
    // Adds the entry (duplicates and trimming by ClipboardHistory::add) and deletes the files of
    // the entries that dropped out.
    void record(ClipItem item, int limit);
    // Removes one entry and its file.
    void remove(const std::string& id);
    void clear(bool includingPinned);
    void setPinned(const std::string& id, bool pinned);
    // ClipboardHistory::moveToTop and a save.
    void moveToTop(const std::string& id, Date date);

    // Io queue: decodes the image data, writes it as a PNG file and records an image entry on the
    // main thread. Data of kMaxImageDataBytes or more, data that does not decode or whose file
    // cannot be written leave nothing behind.
    void storeImage(QByteArray data, std::optional<std::string> sourceApp, int limit);

    void deleteImageFiles(const std::vector<ClipItem>& removed);
    void scheduleSave();
    bool savePending() const { return saveTimer_.isActive(); }
    // Writes a pending save now and waits for it at most kTerminationWaitMs. True when nothing
    // was left to write or the write finished in time.
    bool saveAtTermination();
    // Blocks until the io queue ran every job queued so far (tests).
    void waitForIo();

    // 64 lower-case hex digits.
    static std::string sha256Hex(const QByteArray& bytes);

signals:
    // The history changed (the panel and the pane redraw).
    void changed();

private:
    struct LoadResult {
        std::optional<ClipboardHistory> history;
        // Logged on the main thread when not empty.
        std::string message;
        bool mustNotSave = false;
    };
    // Io queue.
    LoadResult load() const;
    // Main thread: puts the loaded history under what was recorded meanwhile.
    void finishLoad();
    void noteChange();
    void queueWrite();
    void writeFile(const ClipboardHistory& snapshot);
    void noteWriteResult(bool ok, const std::string& reason);

    const std::filesystem::path folder_;
    Clock& clock_;
    ClipboardHistory history_;
    bool loaded_ = false;
    // Set while the load is on its way; holds its result once the load thread made it.
    std::shared_ptr<Locked<std::optional<LoadResult>>> loadResult_;
    // A save came due while the load was on its way.
    bool saveAfterLoad_ = false;
    quint64 revision_ = 0;
    std::shared_ptr<const ClipSearchIndex> searchIndex_;
    quint64 searchIndexRevision_ = 0;
    // The file could not be read and could not be moved aside: never written over in this run.
    bool mustNotSave_ = false;
    // A write failed and was logged; the next failure is not logged again.
    bool writeFailureLogged_ = false;
    QTimer saveTimer_;
    QThreadPool ioQueue_;
    QThreadPool loadThread_;
};

} // namespace tocka
