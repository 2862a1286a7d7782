/*
 * Backs one recording's preview window: it probes the movie, keeps the trim range, drives the
 * player and starts exports. Slow work runs on threads registered in a process-wide table. Each
 * posts its outcome to the main thread, which joins the thread and only then touches the model.
 * Export, clip, share and post all build a request from the current state and meet in runExport,
 * where progress_ is both the shown value and the busy flag. A rename replaces url_, from which
 * the file path is derived afresh each time.
 */
#include "app/preview/preview_model.h"

#include <sys/stat.h>

#include <cmath>
#include <list>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

#include "app/preview/player_widget.h"
#include "app/prefs/prefs_store.h"
#include "app/recorder/recordings_library.h"
#include "core/foundation/log.h"
#include "core/share/share_caption.h"
#include "platform/ports/clipboard.h"
#include "platform/ports/desktop_opener.h"
#include "platform/ports/notifications.h"

namespace tocka {

namespace {

// The threads of loads and exports, so a quit can cancel them and wait.
struct PreviewThreads {
    struct Entry {
        std::thread thread;
        // Null for a load, which therefore cannot be interrupted, only waited for. An export
        // shares this flag with its job and with the model's cancel_.
        std::shared_ptr<std::atomic<bool>> cancel;
        bool isExport = false;
    };
    std::mutex lock;
    std::map<quint64, Entry> running;
    quint64 next = 0;

    // One table for the process. cancelAllAndWait must empty it before the process exits, because
    // destroying a std::thread that is still joinable terminates the program.
    static PreviewThreads& shared() {
        static PreviewThreads threads;
        return threads;
    }
    // Starts `work` on a thread of its own; `work` gets the thread's key.
    quint64 start(std::shared_ptr<std::atomic<bool>> cancel, bool isExport, std::function<void(quint64)> work) {
        // Held until the thread is stored in its entry. Work that ends at once may already have
        // its finished() call under way, which must wait here or it would find an entry without a
        // thread. Keys start at 1.
        std::lock_guard guard(lock);
        const quint64 key = ++next;
        Entry& entry = running[key];
        entry.cancel = std::move(cancel);
        entry.isExport = isExport;
        entry.thread = std::thread([work = std::move(work), key] { work(key); });
        return key;
    }
    // The thread of `key` ended its work: collect it.
    void finished(quint64 key) {
        // The thread is moved out under the lock but joined after it is released, so a join never
        // holds up start() or exports().
        std::thread thread;
        {
            std::lock_guard guard(lock);
            const auto it = running.find(key);
            // cancelAllAndWait may have taken and joined this thread already while its posted
            // outcome was still queued. The late call then has nothing to do.
            if (it == running.end()) return;
            thread = std::move(it->second.thread);
            running.erase(it);
        }
        if (thread.joinable()) thread.join();
    }
    void cancelAllAndWait() {
        std::map<quint64, Entry> all;
        {
            std::lock_guard guard(lock);
            // Taking the whole table at once lets the joins below run without the lock, and makes
            // each later finished() for these keys return early.
            all.swap(running);
        }
        // All flags are raised before the first join, so the exports wind down side by side rather
        // than one after another.
        for (auto& [key, entry] : all)
            if (entry.cancel) entry.cancel->store(true);
        for (auto& [key, entry] : all)
            if (entry.thread.joinable()) entry.thread.join();
    }
    // An export counts until finished() collects it, so one whose work is done but whose outcome
    // is still queued on the main thread is included.
    int exports() {
        std::lock_guard guard(lock);
        int n = 0;
        for (const auto& [key, entry] : running) n += entry.isExport ? 1 : 0;
        return n;
    }
};

const char* formatText(ExportFormat format) {
    switch (format) {
    case ExportFormat::mov: return "mov";
    case ExportFormat::mp4: return "mp4";
    case ExportFormat::gif: return "gif";
    }
    // Reached only by a value outside the enumerators.
    return "mov";
}

QString formatFilter(ExportFormat format) {
    switch (format) {
    case ExportFormat::mov: return QStringLiteral("QuickTime movie (*.mov)");
    case ExportFormat::mp4: return QStringLiteral("MPEG-4 movie (*.mp4)");
    case ExportFormat::gif: return QStringLiteral("GIF image (*.gif)");
    }
    return {};
}

// Compares device and inode, since inode numbers are unique only within one file system. stat
// follows symbolic links, so a link to the recording, hard or symbolic, counts as the recording.
// If either file is missing the answer is false.
bool sameFileOnDisk(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

// load() needs weak_from_this(), which works only once a shared_ptr owns the object, so it cannot
// be called from the constructor.
std::shared_ptr<PreviewModel> PreviewModel::make(const QUrl& url, const QString& windowID, Services services) {
    std::shared_ptr<PreviewModel> model(new PreviewModel(url, windowID, std::move(services)));
    model->load();
    return model;
}

PreviewModel::PreviewModel(const QUrl& url, const QString& windowID, Services services)
    : services_(std::move(services)), url_(url), name_(QFileInfo(url.toLocalFile()).completeBaseName()),
      windowID_(windowID) {
    if (services_.prefs) zoom_ = services_.prefs->prefs().zoomMode;
    // 0.05 s becomes 50 ms here, and the 0.15 s below 150 ms. Neither timer runs yet: finishLoad
    // starts this one, runExport the other.
    endCheck_.setInterval(int(kEndCheckSeconds * 1000));
    connect(&endCheck_, &QTimer::timeout, this, &PreviewModel::checkTrimEnd);
    progressTimer_.setInterval(int(kProgressSeconds * 1000));
    connect(&progressTimer_, &QTimer::timeout, this, [this] {
        // The export thread writes the atomic and this timer samples it, so the number of redraws
        // depends on the timer and not on how often the exporter reports. An unchanged value emits
        // nothing.
        if (!progress_ || !runningProgress_) return;
        const double now = runningProgress_->load();
        if (now != *progress_) {
            progress_ = now;
            emit changed();
        }
    });
}

PreviewModel::~PreviewModel() = default;

QString PreviewModel::windowIDFor(const QUrl& url) { return QStringLiteral("preview-") + url.toLocalFile(); }

// Returns a reference to the stored hook, so the same call serves to install it and to read it.
std::function<QWidget*(const QUrl&)>& PreviewModel::accessoryProvider() {
    static std::function<QWidget*(const QUrl&)> hook;
    return hook;
}

std::function<std::shared_ptr<ExportOverlay>(const QUrl&)>& PreviewModel::overlayProvider() {
    static std::function<std::shared_ptr<ExportOverlay>(const QUrl&)> hook;
    return hook;
}

std::filesystem::path PreviewModel::path() const { return url_.toLocalFile().toStdString(); }

// Without a movie source the model stays unloaded with a duration of 0. The thread holds only a
// weak reference, so a model dropped during the probe is not kept alive by it.
void PreviewModel::load() {
    if (!services_.movies) return;
    std::weak_ptr<PreviewModel> weak = weak_from_this();
    MovieSource* movies = services_.movies;
    const std::filesystem::path movie = path();
    // Probing may be slow (a large or damaged file): never on the main thread.
    PreviewThreads::shared().start(nullptr, false, [weak, movies, movie](quint64 key) {
        // These values stand if the movie cannot be opened: finishLoad still runs, and the model
        // counts as loaded with no duration and no video.
        double length = 0;
        QSizeF size(1920, 1080);
        bool video = false;
        auto opened = movies->open(movie, {false, false, {}});
        if (auto* reader = std::get_if<std::unique_ptr<MovieDecoder>>(&opened)) {
            const MovieInfo& info = (*reader)->info();
            length = info.duration;
            if (info.hasVideo()) size = QSizeF(info.width, info.height);
            video = info.hasVideo();
        }
        // Posted to the application object rather than the model, so the thread is collected even
        // when the model is gone. The weak pointer is locked only on the main thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, length, size, video, key] {
            PreviewThreads::shared().finished(key);
            if (auto model = weak.lock()) model->finishLoad(length, size, video);
        });
    });
}

void PreviewModel::finishLoad(double duration, QSizeF size, bool hasVideo) {
    // An infinite or NaN duration becomes 0, as does a negative one, so the trim arithmetic always
    // works on finite numbers.
    duration_ = std::isfinite(duration) ? std::max(0.0, duration) : 0;
    trimEnd_ = duration_;
    videoSize_ = size;
    hasVideo_ = hasVideo;
    loaded_ = true;
    // The duration is not part of the PreviewPlayer interface, hence the cast. A player set before
    // the probe ended gets the real length here; one set later gets it in setPlayer.
    if (auto* player = dynamic_cast<PlayerWidget*>(player_)) player->setDuration(duration_);
    endCheck_.start();
    emit changed();
}

void PreviewModel::setPlayer(PreviewPlayer* player) {
    player_ = player;
    // This QPointer turns null when the player object is destroyed, which tells checkTrimEnd and
    // windowClosed not to use player_. A player that is not a QObject leaves it null, so neither
    // of them drives it.
    playerObject_ = dynamic_cast<QObject*>(player);
    if (auto* widget = dynamic_cast<PlayerWidget*>(player)) {
        widget->setDuration(duration_);
        widget->setMovie(path());
    }
}

// The widget may already be destroyed at this point, so it is paused only while playerObject_ is
// alive. An export under way goes on, and finishExport reads windowOpen_ to decide where a failure
// is told.
void PreviewModel::windowClosed() {
    windowOpen_ = false;
    if (player_ && playerObject_) player_->pause();
    player_ = nullptr;
    endCheck_.stop();
}

void PreviewModel::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit changed();
}

void PreviewModel::setZoom(ZoomMode zoom) {
    if (zoom == zoom_) return;
    zoom_ = zoom;
    emit changed();
}

// Emits even when the text is the same, unlike setName and setZoom: runExport and finishExport
// rely on this one signal to publish their change of progress_ too.
void PreviewModel::setStatus(const QString& text) {
    status_ = text;
    emit changed();
}

// The returned reference points into log_, so it holds only until a later call reads the file
// again or rename() drops the log.
const RecordingEventLog& PreviewModel::log() {
    const std::filesystem::path sidecar = RecordingEventLog::sidecarPath(path());
    // Stays empty when the file is missing or cannot be examined. It is taken before the log is
    // read, so a write in between makes the next call read again instead of going unnoticed.
    std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> stamp;
    std::error_code error;
    const auto size = std::filesystem::file_size(sidecar, error);
    if (!error) {
        const auto time = std::filesystem::last_write_time(sidecar, error);
        if (!error) stamp = std::make_pair(size, time);
    }
    const auto fallback = std::make_tuple(duration_, videoSize_.width(), videoSize_.height());
    // With no sidecar the result may rest on the duration and size passed in, so a change in those
    // also forces a read. A call before the probe ends uses (0, 1920, 1080); after finishLoad
    // reports 12 s at 1280 by 720, the log is loaded anew.
    if (!log_ || stamp != logStamp_ || (!stamp && fallback != logFallback_)) {
        log_ = RecordingEventLog::loadSidecar(path(), duration_, videoSize_.width(), videoSize_.height());
        logStamp_ = stamp;
        logFallback_ = fallback;
    }
    return *log_;
}

// Differences up to 0.05 s do not count as a trim: for a 10 s movie, an end at 9.96 is untrimmed
// and one at 9.9 is trimmed.
bool PreviewModel::isTrimmed() const { return trimStart_ > 0.05 || trimEnd_ < duration_ - 0.05; }

void PreviewModel::setTrimStart(double seconds) {
    if (!std::isfinite(seconds)) return;
    // Keeps the start at least 0.2 s before the end, though never below 0: with the end at 5, a
    // request for 4.9 gives 4.8.
    trimStart_ = std::max(0.0, std::min(seconds, trimEnd_ - 0.2));
    if (player_) player_->seek(trimStart_);
    emit changed();
}

void PreviewModel::setTrimEnd(double seconds) {
    if (!std::isfinite(seconds)) return;
    // The end gives way, not the start: with the start at 3, a request for 3.1 gives 3.2.
    trimEnd_ = seconds <= trimStart_ + 0.2 ? trimStart_ + 0.2 : seconds;
    if (player_) player_->seek(trimEnd_);
    emit changed();
}

void PreviewModel::playSelection() {
    if (!player_) return;
    // play() begins at the current position, so the seek must come first.
    player_->seek(trimStart_);
    player_->play(trimEnd_);
}

// Polled every 50 ms, and so also ends playback started with the player's own button, which knows
// nothing of the trim. With the end at 8 s, a position of 7.98 or later pauses and returns to the
// trim start.
void PreviewModel::checkTrimEnd() {
    if (!player_ || !playerObject_ || !(duration_ > 0)) return;
    if (player_->isPlaying() && player_->position() >= trimEnd_ - 0.02) {
        player_->pause();
        player_->seek(trimStart_);
    }
}

void PreviewModel::rename() {
    const QString current = QFileInfo(url_.toLocalFile()).completeBaseName();
    if (name_ == current) return;
    std::optional<QUrl> target;
    if (services_.library) target = services_.library->rename(url_, name_);
    if (!target) {
        // The refused text is replaced by the file's real name; setStatus then publishes both
        // changes.
        name_ = current;
        setStatus(QString::fromUtf8(kRenameRefusedText));
        return;
    }
    const QUrl from = url_;
    url_ = *target;
    name_ = QFileInfo(url_.toLocalFile()).completeBaseName();
    windowID_ = windowIDFor(url_);
    // The cached log belongs to the old path. Its stamp holds only size and time, not the path, so
    // it could not be relied on to show the move.
    log_.reset();
    if (player_) player_->setMovie(path());
    emit moved(from, url_);
    setStatus(QString::fromUtf8(kRenamedText));
}

void PreviewModel::showInFinder() {
    if (services_.opener) services_.opener->revealItems({url_.toLocalFile()});
}

ExportRequest PreviewModel::makeRequest() {
    ExportRequest request;
    request.source = path();
    request.log = log();
    request.trimStart = trimStart_;
    // Guarantees a range of at least 0.1 s. Before the movie is loaded both ends are 0, and the
    // request covers 0 to 0.1.
    request.trimEnd = trimEnd_ <= trimStart_ + 0.1 ? trimStart_ + 0.1 : trimEnd_;
    request.zoom = zoom_;
    if (services_.prefs) {
        const Prefs prefs = services_.prefs->prefs();
        request.zoomScale = prefs.zoomScale;
        // Clamped while still 64 bits wide, as a stored 5000000000 would not fit an int; it
        // becomes 65536.
        request.gifMaxWidth = int(std::clamp<std::int64_t>(prefs.gifMaxWidth, 0, 1 << 16));
        request.gifFPS = int(std::clamp<std::int64_t>(prefs.gifFPS, 0, 1000));
    }
    if (overlayProvider()) request.overlay = overlayProvider()(url_);
    return request;
}

// The variant comes from the movie's full length in tenths, so 12.34 s gives 123 and the same
// recording keeps the same variant. Clicks and length, in contrast, follow the trim.
QString PreviewModel::shareCaption() {
    const std::int64_t clicks = std::int64_t(log().trimmed(trimStart_, trimEnd_).clicks.size());
    const double tenths = duration_ * 10;
    // 9e18 lies just under the largest 64-bit integer; converting a larger double would be
    // undefined.
    const std::int64_t variant = std::isfinite(tenths) && std::abs(tenths) < 9e18 ? std::int64_t(tenths) : 0;
    return QString::fromStdString(Caption::shareText(clicks, variant, trimEnd_ - trimStart_));
}

QUrl PreviewModel::uniqueURL(const QUrl& file) {
    const QString path = file.toLocalFile();
    // exists() follows links and is false for a dangling one, so the link itself is checked too
    // and its name counts as taken.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return file;
    const QFileInfo info(path);
    // completeBaseName cuts only the last suffix: "trip.day1.mp4" becomes "trip.day1 2.mp4".
    const QString stem = info.completeBaseName(), extension = info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = info.dir().filePath(stem + QLatin1Char(' ') + QString::number(n) +
                                                      (extension.isEmpty() ? QString() : QLatin1Char('.') + extension));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return QUrl::fromLocalFile(candidate);
    }
}

QUrl PreviewModel::postLink(const QString& host, const QString& caption) {
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    link.setHost(host);
    link.setPath(QStringLiteral("/intent/post"));
    QUrlQuery query;
    // Every character that means something in a query is encoded, so the caption stays one value.
    query.addQueryItem(QStringLiteral("text"), QString::fromUtf8(QUrl::toPercentEncoding(caption)));
    // The query is already encoded, so "a & b" arrives as a%20%26%20b, and strict mode takes it
    // without trying to repair it.
    link.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return link;
}

// Returns false if nothing was started. The job and the model share the cancel and progress
// atomics, which are their only link while it runs. The completion is called on the main thread,
// and only after success.
bool PreviewModel::runExport(const QString& statusText, MovieExportJob job, Completion completion) {
    if (progress_) {
        setStatus(QString::fromUtf8(kBusyText));
        return false;
    }
    if (!services_.movies) return false;
    if (player_) player_->pause();
    progress_ = 0;
    cancel_ = job.cancel;
    runningProgress_ = job.progress;
    progressTimer_.start();
    setStatus(statusText);
    // A strong reference, unlike the weak one in load(): the model has to outlive the export to
    // report its outcome.
    std::shared_ptr<PreviewModel> self = shared_from_this();
    MovieSource* movies = services_.movies;
    PreviewThreads::shared().start(job.cancel, true, [self, movies, job, statusText, completion](quint64 key) {
        MovieExportResult result = movies->exportMovie(job);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, result, statusText, completion, key] {
            PreviewThreads::shared().finished(key);
            self->finishExport(result, statusText, completion);
        });
    });
    return true;
}

void PreviewModel::finishExport(const MovieExportResult& result, const QString& statusText,
                                const Completion& completion) {
    (void)statusText;
    // The busy state is cleared before anything is reported, so observers of the status change see
    // the model idle and the completion could start another export.
    progressTimer_.stop();
    progress_.reset();
    cancel_.reset();
    runningProgress_.reset();
    if (const auto* error = std::get_if<ExportError>(&result)) {
        const QString message = QString::fromStdString(error->message());
        setStatus(message);
        // A cancelled export stays silent once the window is closed, since stopping it was asked
        // for.
        if (!windowOpen_ && error->kind != ExportError::Kind::cancelled) {
            // Nobody sees the window's status any more: say it on the desktop.
            if (services_.notifications && services_.notifications->available().available) {
                services_.notifications->post({QStringLiteral("tocka.export"),
                                               QStringLiteral("Export of ") + name_ + QStringLiteral(" failed"),
                                               message, true});
            } else {
                logLine("tocka: export failed after its window closed: " + error->message());
            }
        }
        return;
    }
    const std::filesystem::path written = std::get<std::filesystem::path>(result);
    setStatus(QStringLiteral("Saved ") + QString::fromStdString(written.filename().string()));
    if (services_.library) services_.library->reload();
    // Runs last, so its own status text, such as the one from finishClip, replaces "Saved".
    if (completion) completion(written);
}

// Only raises the flag. progress_ stays set, and new exports are refused, until the job ends and
// finishExport runs.
void PreviewModel::cancelExport() {
    if (cancel_) cancel_->store(true);
}

void PreviewModel::exportAs(ExportFormat format, QWidget* dialogParent) {
    // Checked before the dialog so nobody picks a file in vain; runExport checks again afterwards.
    if (progress_) {
        setStatus(QString::fromUtf8(kBusyText));
        return;
    }
    if (!services_.askSaveFile) return;
    const QString extension = QString::fromUtf8(formatText(format));
    const QString folder = QFileInfo(url_.toLocalFile()).absolutePath();
    QUrl proposed = QUrl::fromLocalFile(folder + QLatin1Char('/') + name_ + QLatin1Char('.') + extension);
    // Never propose the recording itself (a MOV of a MOV): "Replace" would destroy it.
    if (sameFileOnDisk(proposed.toLocalFile().toStdString(), path())) proposed = uniqueURL(proposed);
    QString chosen = services_.askSaveFile(dialogParent, proposed.toLocalFile(), formatFilter(format));
    if (chosen.isEmpty()) return;
    // A typed "demo" becomes "demo.gif" for a GIF. A name with any suffix, such as "demo.v2", is
    // kept as typed.
    if (QFileInfo(chosen).suffix().isEmpty()) chosen += QLatin1Char('.') + extension;
    const std::filesystem::path destination = chosen.toStdString();
    // The first test catches links to the recording under another name. The path comparison still
    // works when the recording is gone from disk and stat fails.
    if (sameFileOnDisk(destination, path()) || QFileInfo(chosen).absoluteFilePath() == QFileInfo(url_.toLocalFile()).absoluteFilePath()) {
        setStatus(QString::fromUtf8(kItselfText));
        return;
    }
    const ExportRequest request = makeRequest();
    CropFunction plan = makeZoomPlan(request, duration_, videoSize_.toSize());
    runExport(QStringLiteral("Exporting ") + extension.toUpper() + QStringLiteral("…"),
              exportJob(request, destination, format, std::move(plan)), {});
}

void PreviewModel::makeClip() {
    const ExportRequest request = makeRequest();
    const QString folder = QFileInfo(url_.toLocalFile()).absolutePath();
    const QUrl clip = uniqueURL(QUrl::fromLocalFile(folder + QLatin1Char('/') + name_ + QStringLiteral(" clip.mp4")));
    // Taken now, with the request, so the caption fits the exported range even if the trim is
    // moved while the clip is made.
    const QString caption = shareCaption();
    std::weak_ptr<PreviewModel> weak = weak_from_this();
    runExport(QStringLiteral("Making a 9:16 clip…"),
              verticalClipJob(request, clip.toLocalFile().toStdString(), duration_, videoSize_.toSize()),
              [weak, caption](const std::filesystem::path& written) {
                  if (auto model = weak.lock()) model->finishClip(written, caption);
              });
}

// The same UTF-8 bytes are offered under three type names, because programs differ in which one
// they ask for.
bool PreviewModel::putCaption(const QString& caption) {
    if (!services_.clipboard) return false;
    const QByteArray bytes = caption.toUtf8();
    ClipboardFormats formats;
    formats.insert(QStringLiteral("text/plain;charset=utf-8"), bytes);
    formats.insert(QStringLiteral("UTF8_STRING"), bytes);
    formats.insert(QStringLiteral("text/plain"), bytes);
    return services_.clipboard->write(formats);
}

void PreviewModel::finishClip(const std::filesystem::path& clip, const QString& caption) {
    const bool copied = putCaption(caption);
    setStatus(copied ? QString::fromUtf8(kClipSavedText)
                     : QStringLiteral("Clip saved. The caption could not be put on the clipboard."));
    if (services_.opener) services_.opener->revealItems({QString::fromStdString(clip.string())});
}

// With no trim, zoom plan or overlay, `then` gets the recording at once, inside this call and even
// while an export runs. Otherwise it is called after the export succeeds, and not at all if that
// is refused or fails.
void PreviewModel::withSharedFile(const std::function<void(const std::filesystem::path&)>& then) {
    const ExportRequest request = makeRequest();
    CropFunction plan = makeZoomPlan(request, duration_, videoSize_.toSize());
    if (!isTrimmed() && !plan && !request.overlay) {
        then(path());
        return;
    }
    if (services_.preparedFolder.empty()) {
        setStatus(QStringLiteral("Export failed: no folder for prepared files"));
        return;
    }
    // Named after the recording with no number added, so preparing it again under the same name
    // targets the same file.
    const std::filesystem::path prepared = services_.preparedFolder / (name_.toStdString() + ".mp4");
    runExport(QStringLiteral("Preparing…"), exportJob(request, prepared, ExportFormat::mp4, std::move(plan)), then);
}

void PreviewModel::share(ShareAction action) {
    std::weak_ptr<PreviewModel> weak = weak_from_this();
    withSharedFile([weak, action](const std::filesystem::path& file) {
        auto model = weak.lock();
        if (!model) return;
        const QString path = QString::fromStdString(file.string());
        switch (action) {
        case ShareAction::copyFile: {
            const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
            ClipboardFormats formats;
            // A URI list ends each line with CR LF. The file manager format below instead starts
            // with a line naming the operation, then the URI without a line end.
            formats.insert(QStringLiteral("text/uri-list"), uri + "\r\n");
            formats.insert(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + uri);
            const bool ok = model->services_.clipboard && model->services_.clipboard->write(formats);
            model->setStatus(ok ? QStringLiteral("File copied. Paste it into a folder or a message.")
                                : QStringLiteral("The file could not be put on the clipboard."));
            break;
        }
        case ShareAction::email:
            if (!model->services_.opener || !model->services_.opener->emailFile(path))
                model->setStatus(QStringLiteral("No e-mail program could be started."));
            break;
        case ShareAction::showInFiles:
            if (model->services_.opener) model->services_.opener->revealItems({path});
            break;
        }
    });
}

void PreviewModel::post() {
    // Worked out before any preparation starts, so a later change of the trim does not alter it.
    const QString caption = shareCaption();
    std::weak_ptr<PreviewModel> weak = weak_from_this();
    withSharedFile([weak, caption](const std::filesystem::path& file) {
        if (auto model = weak.lock()) model->postClip(file, caption);
    });
}

void PreviewModel::postClip(const std::filesystem::path& file, const QString& caption) {
    const bool copied = putCaption(caption);
    const QUrl link = postLink(services_.postHost, caption);
    bool opened = false;
    if (services_.opener && DesktopOpener::isWebPage(link)) opened = services_.opener->openWebPage(link);
    if (services_.opener) services_.opener->revealItems({QString::fromStdString(file.string())});
    // One status line for two possible failures: a clipboard failure takes precedence, so if the
    // browser failed as well, only the clipboard is mentioned.
    if (!copied) setStatus(QStringLiteral("The caption could not be put on the clipboard."));
    else if (!opened) setStatus(QStringLiteral("Caption copied. The browser could not be opened."));
    else setStatus(QString::fromUtf8(kPostedText));
}

// Blocks the caller. The workers queue their outcomes without waiting for the main thread, so
// joining them from there cannot deadlock.
void PreviewModel::cancelAllAndWait() { PreviewThreads::shared().cancelAllAndWait(); }

int PreviewModel::exportsRunning() { return PreviewThreads::shared().exports(); }

} // namespace tocka
