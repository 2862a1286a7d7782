#include "app/tools/clipboard_history/clipboard_history_store.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaObject>

#include "core/foundation/atomic_file.h"
#include "core/foundation/log.h"
#include "core/foundation/uuid.h"
#include "core/foundation/xdg_dirs.h"

namespace tocka {

ClipboardHistoryStore::ClipboardHistoryStore(std::filesystem::path folder, Clock& clock, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), clock_(clock) {
    ioQueue_.setMaxThreadCount(1);
    ioQueue_.setObjectName(QString::fromLatin1(kIoQueueLabel));
    // The io thread stays for the life of the store: a copy or a save does not start a thread.
    ioQueue_.setExpiryTimeout(-1);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(kSaveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { queueWrite(); });
    loadThread_.setMaxThreadCount(1);
    loadThread_.setObjectName(QStringLiteral("com.tocka.clipboard-history.load"));
}

ClipboardHistoryStore::~ClipboardHistoryStore() {
    loadThread_.waitForDone();
    ioQueue_.waitForDone();
}

std::filesystem::path ClipboardHistoryStore::imagesFolder() const {
    const std::filesystem::path images = folder_ / kImagesFolderName;
    XdgDirs::createDirectory(images, 0700);
    return images;
}

std::optional<std::filesystem::path> ClipboardHistoryStore::imageURL(const ClipItem& item) const {
    const std::optional<std::string> name = item.storedImageFile();
    if (!name) return std::nullopt;
    return folder_ / kImagesFolderName / *name;
}

void ClipboardHistoryStore::ensureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    auto box = std::make_shared<Locked<std::optional<LoadResult>>>();
    loadResult_ = box;
    // The store waits for its load thread before it goes, so the job may hold it plainly.
    loadThread_.start([this, box] {
        // A long history takes a while to read and fold: the app's own start-up and everything
        // the user does meanwhile come first. The thread serves this one load.
        ::setpriority(PRIO_PROCESS, pid_t(::gettid()), kLoadNice);
        box->write(load());
        QMetaObject::invokeMethod(this, [this] { finishLoad(); }, Qt::QueuedConnection);
    });
}

ClipboardHistoryStore::LoadResult ClipboardHistoryStore::load() const {
    LoadResult result;
    const std::filesystem::path path = fileURL();
    const AtomicFile::ReadResult read = AtomicFile::read(path);
    if (read.outcome == AtomicFile::ReadResult::Outcome::missing) {
        result.history = ClipboardHistory();
        return result;
    }
    if (read.outcome == AtomicFile::ReadResult::Outcome::read) {
        // Decoding makes every entry's search key: the folding is done here, once.
        if (std::optional<ClipboardHistory> decoded = ClipboardHistory::decoded(read.text)) {
            result.history = std::move(decoded);
            return result;
        }
    }
    // Kept for the user under another name; the history starts empty. The reason names no
    // content: the decoder's message may quote what was copied.
    const std::string why = read.outcome == AtomicFile::ReadResult::Outcome::read
                                ? std::string("it is not a clipboard history")
                                : std::string("it cannot be read (") + std::strerror(read.errorNumber) + ")";
    if (std::optional<std::filesystem::path> kept = AtomicFile::moveAside(path, clock_.now())) {
        result.message = "the clipboard history " + path.string() + " was moved to " + kept->string() + ": " + why;
    } else {
        result.mustNotSave = true;
        result.message = "the clipboard history " + path.string() + " is left as it is and not saved in this run: " +
                         why + ", and it could not be moved aside";
    }
    return result;
}

void ClipboardHistoryStore::finishLoad() {
    if (!loadResult_) return;
    std::optional<LoadResult> result = loadResult_->modify([](std::optional<LoadResult>& box) {
        std::optional<LoadResult> taken = std::move(box);
        box.reset();
        return taken;
    });
    if (!result) return; // still on its way
    loadResult_.reset();
    if (!result->message.empty()) logLine(result->message);
    if (result->mustNotSave) mustNotSave_ = true;
    if (result->history) {
        // What was recorded meanwhile goes on top of the loaded entries, oldest first, by the
        // usual rules for duplicates and the limit.
        const bool recordedMeanwhile = !history_.items.empty();
        ClipboardHistory merged = std::move(*result->history);
        std::vector<ClipItem> removed;
        for (auto it = history_.items.rbegin(); it != history_.items.rend(); ++it) {
            std::vector<ClipItem> dropped = merged.add(std::move(*it), ClipboardLimits::maxItems);
            removed.insert(removed.end(), std::make_move_iterator(dropped.begin()),
                           std::make_move_iterator(dropped.end()));
        }
        history_ = std::move(merged);
        deleteImageFiles(removed);
        if (recordedMeanwhile) saveAfterLoad_ = true;
    }
    noteChange();
    if (saveAfterLoad_) {
        saveAfterLoad_ = false;
        saveTimer_.start();
    }
}

void ClipboardHistoryStore::waitUntilReady() {
    if (!loadResult_) return;
    loadThread_.waitForDone();
    finishLoad();
}

void ClipboardHistoryStore::noteChange() {
    ++revision_;
    emit changed();
}

std::shared_ptr<const ClipSearchIndex> ClipboardHistoryStore::searchIndex() {
    if (!searchIndex_ || searchIndexRevision_ != revision_) {
        searchIndex_ = std::make_shared<const ClipSearchIndex>(history_.searchIndex());
        searchIndexRevision_ = revision_;
    }
    return searchIndex_;
}

void ClipboardHistoryStore::record(ClipItem item, int limit) {
    ensureLoaded();
    std::vector<ClipItem> removed = history_.add(std::move(item), limit);
    deleteImageFiles(removed);
    noteChange();
    scheduleSave();
}

// Removing, clearing, pinning and moving act on entries the user sees; in the moment before the
// load is in they wait for it, so the file's entries are acted on too.
void ClipboardHistoryStore::remove(const std::string& id) {
    waitUntilReady();
    if (std::optional<ClipItem> removed = history_.remove(id)) {
        deleteImageFiles({*removed});
        noteChange();
    }
    scheduleSave();
}

void ClipboardHistoryStore::clear(bool includingPinned) {
    ensureLoaded();
    waitUntilReady();
    const std::vector<ClipItem> removed = history_.clear(includingPinned);
    deleteImageFiles(removed);
    if (!removed.empty()) noteChange();
    scheduleSave();
}

void ClipboardHistoryStore::setPinned(const std::string& id, bool pinned) {
    waitUntilReady();
    history_.setPinned(id, pinned);
    noteChange();
    scheduleSave();
}

void ClipboardHistoryStore::moveToTop(const std::string& id, Date date) {
    waitUntilReady();
    history_.moveToTop(id, date);
    noteChange();
    scheduleSave();
}

void ClipboardHistoryStore::deleteImageFiles(const std::vector<ClipItem>& removed) {
    std::vector<std::filesystem::path> files;
    for (const ClipItem& item : removed)
        if (std::optional<std::filesystem::path> url = imageURL(item)) files.push_back(std::move(*url));
    if (files.empty()) return;
    // The store's own copies: deleted outright; a file that will not go stays.
    ioQueue_.start([files = std::move(files)] {
        for (const std::filesystem::path& file : files) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    });
}

void ClipboardHistoryStore::scheduleSave() {
    if (!loaded_) ensureLoaded();
    saveTimer_.start();
}

void ClipboardHistoryStore::queueWrite() {
    if (mustNotSave_) return;
    // Written over the file only once what it held is in.
    if (loadResult_) {
        saveAfterLoad_ = true;
        return;
    }
    // The snapshot is taken now, on the main thread: the state as of the last change.
    ioQueue_.start([this, snapshot = history_] { writeFile(snapshot); });
}

void ClipboardHistoryStore::writeFile(const ClipboardHistory& snapshot) {
    const std::optional<std::string> bytes = snapshot.encoded();
    if (!bytes) {
        noteWriteResult(false, "an entry's date cannot be written");
        return;
    }
    if (const std::string made = XdgDirs::createDirectory(folder_, 0700); !made.empty()) {
        noteWriteResult(false, made);
        return;
    }
    const AtomicFile::Result written = AtomicFile::write(fileURL(), *bytes, 0600);
    noteWriteResult(written.ok, written.message);
}

void ClipboardHistoryStore::noteWriteResult(bool ok, const std::string& reason) {
    // Io queue: the flag lives on the main thread. The store waits for the queue before it goes.
    QMetaObject::invokeMethod(
        this,
        [this, ok, reason] {
            if (ok) {
                writeFailureLogged_ = false;
                return;
            }
            if (writeFailureLogged_) return;
            writeFailureLogged_ = true;
            logLine("could not save the clipboard history to " + fileURL().string() + ": " + reason);
        },
        Qt::QueuedConnection);
}

bool ClipboardHistoryStore::saveAtTermination() {
    // A load still under way is waited for only when there is something to save with it.
    if (saveTimer_.isActive() || saveAfterLoad_) waitUntilReady();
    if (saveTimer_.isActive()) {
        saveTimer_.stop();
        queueWrite();
    }
    return ioQueue_.waitForDone(kTerminationWaitMs);
}

void ClipboardHistoryStore::waitForIo() { ioQueue_.waitForDone(); }

std::string ClipboardHistoryStore::sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

namespace {

// The image in `data`, decoded only when its header promises at most `maxBytes` of pixels.
std::optional<QImage> decodeBounded(const QByteArray& data, qint64 maxBytes) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(int(maxBytes >> 20));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    if (qint64(size.width()) * qint64(size.height()) * 4 > maxBytes) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

} // namespace

void ClipboardHistoryStore::storeImage(QByteArray data, std::optional<std::string> sourceApp, int limit) {
    if (data.size() >= kMaxImageDataBytes) return;
    const std::filesystem::path folder = imagesFolder();
    // The store waits for its io queue before it goes, so the job may hold it plainly.
    ClipboardHistoryStore* self = this;
    Clock* clock = &clock_;
    ioQueue_.start([self, data = std::move(data), folder, sourceApp = std::move(sourceApp), limit, clock] {
        const std::optional<QImage> image = decodeBounded(data, kMaxDecodedImageBytes);
        if (!image) return;
        QByteArray png;
        {
            QBuffer out(&png);
            out.open(QIODevice::WriteOnly);
            QImageWriter writer(&out, "png");
            if (!writer.write(*image)) return;
        }
        ClipItem item;
        item.id = newUuidText();
        item.kind = ClipItem::Kind::image;
        item.imageFile = ClipItem::newImageFileName();
        item.imageHash = sha256Hex(png);
        item.imageWidth = image->width();
        item.imageHeight = image->height();
        item.date = clock->now();
        item.sourceApp = sourceApp;
        const AtomicFile::Result written =
            AtomicFile::write(folder / *item.imageFile, std::string_view(png.constData(), size_t(png.size())), 0600);
        if (!written.ok) return;
        QMetaObject::invokeMethod(
            self, [self, item = std::move(item), limit]() mutable { self->record(std::move(item), limit); },
            Qt::QueuedConnection);
    });
}

} // namespace tocka
