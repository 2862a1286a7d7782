#pragma once
// The one shared list of the movies in the recordings folder, newest first, each with its
// length and a small thumbnail; it renames recordings and moves them to the Trash together with
// their click log and captions file.
//
// A rescan lists the folder and measures the movies off the main thread, then replaces `items`
// on the main thread in one change. Rescans are neither cancelled nor merged, but an earlier
// rescan never replaces the list of a later one that finished first. Each movie's length and
// thumbnail are remembered by path, size and modification time for the life of the library; a
// movie that could not be fully measured (one still being written, say) is not remembered, so
// the next rescan tries again.
//
// Main thread only, except for what the rescans do in their own threads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include "core/foundation/clock.h"

namespace tocka {

class MovieProbe;

struct RecordingItem {
    QUrl url;          // the movie (a local file URL); the item's identity in lists
    QDateTime created; // when the movie was made; invalid when unknown (sorted last)
    double duration = 0; // seconds; 0 when the movie could not be measured
    QImage thumbnail;    // at most 480 x 480; null when none could be made

    // Minutes and two-digit seconds of the rounded duration: "0:59", "1:00", "62:05".
    QString durationText() const;

    // The thumbnail compares as the same image, not as equal pixels.
    bool operator==(const RecordingItem& other) const {
        return url == other.url && created == other.created && duration == other.duration &&
               thumbnail.cacheKey() == other.thumbnail.cacheKey();
    }
};

class RecordingsLibrary : public QObject {
    Q_OBJECT
public:
    // The recordings folder as the preferences name it now; asked on the main thread by reload().
    using FolderSource = std::function<std::filesystem::path()>;

    RecordingsLibrary(FolderSource folder, std::shared_ptr<MovieProbe> probe, const Clock& clock = Clock::system(),
                      QObject* parent = nullptr);
    // Waits for rescans still running (each is bounded in time).
    ~RecordingsLibrary() override;

    // The one library of the app, over the preferences' recordings folder, created on first use.
    static RecordingsLibrary& shared();

    // The last published rescan's list, newest first; empty until the first rescan ends.
    const QList<RecordingItem>& items() const { return items_; }

    // Starts a rescan of the folder the preferences name now and returns at once.
    void reload();

    // Renames the movie to the typed name (trimmed; "/" and ":" become "-"; its own extension
    // added) with its click log and captions, then rescans. The new location, the same one
    // when the name did not change (no rescan then), or none when the name is empty, begins
    // with ".", is taken, or the move failed; nothing changed in that case.
    std::optional<QUrl> rename(const QUrl& movie, const QString& typedName);

    // Moves the movie to the Trash and, once it is there, its click log and its captions (those
    // stay when a sibling movie shares them), then rescans. Reports nothing: the rescan shows what
    // is left.
    void trash(const QUrl& movie);

    // Rescans started and not yet ended.
    int rescansRunning() const { return running_; }

signals:
    // A movie was renamed (with its companions) or moved to the Trash: whoever holds work for
    // it (a caption job) follows it.
    void movieRenamed(const QUrl& from, const QUrl& to);
    void movieTrashed(const QUrl& movie);
    // `items` was replaced (once per published rescan).
    void itemsChanged();
    // A rescan ended, whether its list was published or came after a later one's.
    void rescanEnded();

private:
    struct Remembered {
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        double duration = 0;
        QImage thumbnail;
    };
    using Cache = std::map<std::filesystem::path, Remembered>;
    struct ScanResult {
        QList<RecordingItem> items;
        Cache learned;
    };

    static ScanResult scan(const std::filesystem::path& folder, const Cache& known, MovieProbe& probe);
    void finishRescan(std::uint64_t generation, ScanResult result);

    FolderSource folder_;
    std::shared_ptr<MovieProbe> probe_;
    const Clock& clock_;
    QList<RecordingItem> items_;
    Cache cache_;
    std::uint64_t started_ = 0;   // generation of the newest rescan started
    std::uint64_t published_ = 0; // generation of the list in items_
    int running_ = 0;
    QThreadPool pool_;
};

} // namespace tocka
