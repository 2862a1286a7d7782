/*
 * Keeps the list of recordings by scanning the folder on pool threads and taking over the results
 * on the library's own thread. reload() numbers the rescan and gives the task copies of what it
 * needs, scan() builds the list and notes what it newly measured, and finishRescan() merges those
 * measurements and publishes the list if it is newer than the present one. The counters, the cache
 * and the list are touched only on the library's thread, so they need no lock. Renaming and
 * trashing change the disk and the cache first and then call reload(), so the list itself changes
 * only through a rescan.
 */
#include "app/recorder/recordings_library.h"

#include <utility>

#include <QFile>

#include "app/prefs/prefs_store.h"
#include "app/shell/app_services.h"
#include "core/recorder/recordings_folder.h"
#include "platform/linux/ffmpeg_movie_probe.h"
#include "platform/ports/movie_probe.h"

namespace tocka {

namespace fs = std::filesystem;

namespace {

// Rescans run side by side: one slow movie does not hold up the next rescan's list.
constexpr int kRescanThreads = 2;

// Goes through QFile's file name encoding so that the bytes match those on disk. A URL that is not
// a local file, or has an empty path, gives none, and the callers then leave the disk alone.
std::optional<fs::path> localPath(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    return fs::path(QFile::encodeName(path).toStdString());
}

QUrl fileUrl(const fs::path& path) {
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.string())));
}

} // namespace

QString RecordingItem::durationText() const {
    return QString::fromStdString(RecordingsFolder::durationText(duration));
}

RecordingsLibrary::RecordingsLibrary(FolderSource folder, std::shared_ptr<MovieProbe> probe, const Clock& clock,
                                     QObject* parent)
    : QObject(parent), folder_(std::move(folder)), probe_(std::move(probe)), clock_(clock) {
    pool_.setMaxThreadCount(kRescanThreads);
}

// Running tasks hold `this` and post their result to it, so the pool has to be empty before the
// object goes.
RecordingsLibrary::~RecordingsLibrary() { pool_.waitForDone(); }

RecordingsLibrary& RecordingsLibrary::shared() {
    static RecordingsLibrary* library = new RecordingsLibrary(
        [] { return AppServices::shared().prefsStore().prefs().recordingFolderURL(); },
        std::make_shared<FfmpegMovieProbe>());
    return *library;
}

// The folder is asked for here, on the calling thread, and not in the task. Without a folder
// source the path is empty.
void RecordingsLibrary::reload() {
    const fs::path folder = folder_ ? folder_() : fs::path();
    const std::uint64_t generation = ++started_;
    ++running_;
    // The task gets copies: the cache as it is now and its own share of the probe.
    pool_.start([this, folder, generation, known = cache_, probe = probe_] {
        ScanResult result = scan(folder, known, *probe);
        // Queued to this object: when it is gone by then, the result is dropped with the event.
        QMetaObject::invokeMethod(
            this, [this, generation, result = std::move(result)]() mutable { finishRescan(generation, std::move(result)); },
            Qt::QueuedConnection);
    });
}

// Static and working from its arguments alone, so a pool thread can run it without reaching the
// members that the main thread changes.
RecordingsLibrary::ScanResult RecordingsLibrary::scan(const fs::path& folder, const Cache& known, MovieProbe& probe) {
    ScanResult result;
    std::vector<RecordingsFolder::Entry> entries = RecordingsFolder::list(folder);
    RecordingsFolder::sortNewestFirst(entries);
    for (const RecordingsFolder::Entry& entry : entries) {
        RecordingItem item;
        item.url = fileUrl(entry.path);
        // Seconds to milliseconds: 1.5 becomes 1500. Without a time, `created` stays an invalid
        // QDateTime.
        if (entry.created) item.created = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*entry.created * 1000.0));
        const auto hit = known.find(entry.path);
        // Both size and modification time must match, so a movie that has changed since it was
        // measured is probed again.
        if (hit != known.end() && hit->second.size == entry.size && hit->second.modifiedNs == entry.modifiedNs) {
            item.duration = hit->second.duration;
            item.thumbnail = hit->second.thumbnail;
        } else {
            // Incomplete facts still give the movie a row, with length 0 if that is what is
            // missing, but only complete ones are learned.
            const MovieFacts facts = probe.probe(entry.path);
            item.duration = facts.duration.value_or(0);
            item.thumbnail = facts.thumbnail;
            if (facts.complete())
                result.learned[entry.path] = {entry.size, entry.modifiedNs, *facts.duration, facts.thumbnail};
        }
        result.items.push_back(std::move(item));
    }
    return result;
}

// If rescans 1 and 2 run together and 2 ends first, published_ becomes 2; when 1 arrives, 1 > 2
// fails and its list is dropped. Its measurements are still merged and rescanEnded is still
// emitted.
void RecordingsLibrary::finishRescan(std::uint64_t generation, ScanResult result) {
    --running_;
    for (auto& [path, remembered] : result.learned) cache_[path] = std::move(remembered);
    if (generation > published_) {
        published_ = generation;
        items_ = std::move(result.items);
        emit itemsChanged();
    }
    emit rescanEnded();
}

std::optional<QUrl> RecordingsLibrary::rename(const QUrl& movie, const QString& typedName) {
    const std::optional<fs::path> path = localPath(movie);
    if (!path) return std::nullopt;
    const RecordingsFolder::RenameResult result = RecordingsFolder::rename(*path, typedName.toStdString());
    switch (result.outcome) {
    case RecordingsFolder::RenameResult::Outcome::refused:
        return std::nullopt;
    case RecordingsFolder::RenameResult::Outcome::unchanged:
        return movie;
    case RecordingsFolder::RenameResult::Outcome::renamed:
        break;
    }
    // Carries the measurements over to the new path, so that the rescan below need not probe the
    // movie again while size and time still match. An entry already remembered under that path is
    // replaced.
    if (auto entry = cache_.extract(*path)) {
        entry.key() = result.movie;
        cache_.insert_or_assign(result.movie, std::move(entry.mapped()));
    }
    emit movieRenamed(fileUrl(*path), fileUrl(result.movie));
    reload();
    return fileUrl(result.movie);
}

void RecordingsLibrary::trash(const QUrl& movie) {
    if (const std::optional<fs::path> path = localPath(movie)) {
        RecordingsFolder::trash(*path, clock_);
        cache_.erase(*path);
        // symlink_status looks at the path itself and does not follow a link, so a link whose
        // target is gone still counts as present.
        std::error_code error;
        if (!fs::exists(fs::symlink_status(*path, error))) emit movieTrashed(fileUrl(*path));
    }
    reload();
}

} // namespace tocka
