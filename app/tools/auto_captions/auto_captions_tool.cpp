/*
 * Turns saved recordings into caption jobs and feeds existing caption files back into the preview
 * and its exports. start() does the wiring: a saved-recording notice passes the checks in
 * handleRecordingSaved() and lands in the job queue, while the preview's hooks ask for a captions
 * strip or an export overlay. The overlay is built from the .srt file beside the movie, read and
 * parsed afresh for each request. Settings are read when an event arrives, so a change applies
 * from the next recording or export on.
 */
#include "app/tools/auto_captions/auto_captions_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QCoreApplication>

#include "app/preview/preview_model.h"
#include "app/recorder/recordings_library.h"
#include "app/shell/app_services.h"
#include "app/shell/notification_bus.h"
#include "app/shell/permissions.h"
#include "app/tools/auto_captions/auto_captions_pane.h"
#include "app/tools/auto_captions/captions_preview_accessory.h"
#include "core/captions/speech_language.h"
#include "core/captions/srt.h"
#include "core/foundation/log.h"
#include "platform/linux/ffmpeg_movie_audio.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/ports/desktop_opener.h"
#include "platform/ports/movie_audio.h"
#include "platform/ports/movie_source.h"
#include "platform/ports/speech_recognizer.h"
#include "render/captions/caption_overlay_renderer.h"

namespace tocka {

namespace {

ToolIdentity autoCaptionsIdentity() {
    return {AutoCaptionsTool::kID, "Auto-captions", "captions.bubble",
            "Captions for your recordings, transcribed on this computer and saved as .srt.", ToolCategory::capture};
}

// The whole of a small regular file, read without waiting on anything: a FIFO or device under
// the name is refused at once, and so is a file beyond `limit` bytes. None with the reason.
std::optional<std::string> readSmallRegularFile(const std::string& path, qint64 limit, std::string* why) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, O_NOFOLLOW makes it
    // fail when the last part of the path is a symbolic link, and O_CLOEXEC keeps the descriptor
    // out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    // A missing file leaves the reason empty. sidecarCues() relies on that to stay silent about
    // movies that simply have no captions, and logs the other failures.
    if (fd < 0) {
        *why = errno == ENOENT ? std::string() : std::strerror(errno);
        return std::nullopt;
    }
    // Closes the descriptor on each return below, so the early exits need no close of their own.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // The check is made on the open descriptor rather than the path, so it holds for the very file
    // that is read, even if the name is replaced in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = "not a regular file";
        return std::nullopt;
    }
    // A file of exactly `limit` bytes still passes. The message divides down to whole MiB, so
    // 2097152 reads as 2 MiB.
    if (info.st_size > limit) {
        *why = "larger than " + std::to_string(limit / (1024 * 1024)) + " MiB";
        return std::nullopt;
    }
    std::string text;
    text.resize(std::size_t(info.st_size));
    std::size_t got = 0;
    // read() may return less than asked or be interrupted by a signal, so it repeats until the
    // size seen by fstat is reached. A file that shrank ends the loop early, and the resize
    // afterwards cuts off the unfilled tail; bytes appended meanwhile are not read.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    text.resize(got);
    return text;
}

// Burned-in captions as an export's overlay.
class BurnedInCaptions final : public ExportOverlay {
public:
    explicit BurnedInCaptions(std::shared_ptr<CaptionOverlayRenderer> renderer) : renderer_(std::move(renderer)) {}
    // No image means that no caption is due at time t, and the frame gets no overlay.
    std::optional<Placed> image(double t, QSize renderSize) override {
        std::optional<PlacedCaption> caption = renderer_->image(t, renderSize);
        if (!caption) return std::nullopt;
        return Placed{std::move(caption->image), caption->topLeft};
    }

private:
    std::shared_ptr<CaptionOverlayRenderer> renderer_;
};

} // namespace

// The three objects are created once, on the first call, and never deleted, so no destructor runs
// during program exit. The tool comes last because it is handed the other two. The model and the
// opener are passed as functions and looked up at each use.
AutoCaptionsTool& AutoCaptionsTool::shared() {
    static FfmpegMovieAudio* audio = new FfmpegMovieAudio;
    static PocketsphinxRecognizer* recognizer = new PocketsphinxRecognizer(Permissions::speechModelFolder());
    static AutoCaptionsTool* tool = new AutoCaptionsTool(Services{
        *audio, *recognizer, [] { return Permissions::speechModel(); },
        [] { return AppServices::shared().desktopOpener(); }, NotificationBus::shared(), &RecordingsLibrary::shared()});
    return *tool;
}

// jobs_ is built from services_, since the parameter has been moved from by then. Members
// initialise in the order the class declares them, so services_ must stay declared ahead of jobs_.
AutoCaptionsTool::AutoCaptionsTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent), TockaTool(autoCaptionsIdentity()), settings(kID, AutoCaptionsSettings{}, std::move(store)),
      services_(std::move(services)),
      jobs_(std::make_unique<CaptionJobs>(Transcriber::Inputs{services_.audio, services_.recognizer, services_.model})) {}

AutoCaptionsTool::~AutoCaptionsTool() = default;

// The constructor connects nothing, so no recording is captioned until this has run. The guard
// makes a second call harmless; without it a saved recording would be handled twice.
void AutoCaptionsTool::start() {
    if (started_) return;
    started_ = true;
    // The preview's two hooks: its captions strip and the overlay of each export.
    const QPointer<AutoCaptionsTool> self(this);
    // The hooks live outside this object and can be called after it is gone. The QPointer is null
    // by then, and they answer with nothing.
    PreviewModel::accessoryProvider() = [self](const QUrl& movie) -> QWidget* {
        return self ? self->previewAccessory(movie) : nullptr;
    };
    PreviewModel::overlayProvider() = [self](const QUrl& movie) -> std::shared_ptr<ExportOverlay> {
        return self ? self->burnInOverlay(movie) : nullptr;
    };
    services_.bus.observe(QString::fromLatin1(NotificationBus::recordingSaved), this,
                          [this](const BusNotification& n) { handleRecordingSaved(n.object); });
    // Renames and deletions go straight to the job queue, not through the tool. Without a library
    // these connections are left out and the rest still works.
    if (RecordingsLibrary* library = services_.library) {
        CaptionJobs* jobs = jobs_.get();
        connect(library, &RecordingsLibrary::movieRenamed, jobs, &CaptionJobs::movieRenamed);
        connect(library, &RecordingsLibrary::movieTrashed, jobs, &CaptionJobs::movieTrashed);
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { jobs_->stop(); });
}

QWidget* AutoCaptionsTool::makeSettingsPane() { return new AutoCaptionsPane(*this); }

// The model is checked last, so it is not looked at while captions are off. A recording that fails
// a check is dropped, not kept for later: switching captions on afterwards doesn't caption it. The
// job gets the language that was set when the recording was saved.
void AutoCaptionsTool::handleRecordingSaved(const QVariant& object) {
    if (!object.canConvert<QUrl>()) return;
    const QUrl movie = object.toUrl();
    if (!movie.isValid() || !movie.isLocalFile()) return;
    const AutoCaptionsSettings current = settings.value();
    if (!current.enabled) return;
    if (!authorization()) return;
    jobs_->enqueue(movie, current.localeID);
}

// The record is updated first. The answer of authorization() is ignored here; it is called for its
// side effect of telling listeners when the model has appeared or gone.
void AutoCaptionsTool::setEnabled(bool on) {
    settings.update([&](AutoCaptionsSettings& s) { s.enabled = on; });
    // Nothing to ask on this desktop; the model's answer may have changed since the last look.
    if (on) authorization();
}

// The first call has no earlier answer to compare with and emits nothing. After that, false then
// true emits once, and another true stays quiet. Without a model function the tool counts as
// available.
Availability AutoCaptionsTool::authorization() {
    const Availability now = services_.model ? services_.model() : Availability::yes();
    const bool changed = lastAuthorized_ && *lastAuthorized_ != now.available;
    // Noted before anyone hears of it: listeners ask again at once.
    lastAuthorized_ = now.available;
    if (changed) {
        ++tick_;
        emit authorizationChanged();
    }
    return now;
}

std::vector<AutoCaptionsTool::Language> AutoCaptionsTool::languages() const {
    const std::string here = SpeechLanguage::current();
    std::vector<Language> out;
    for (const std::string& id : services_.recognizer.languages()) out.push_back({id, SpeechLanguage::nameIn(id, here)});
    // Sorted by the displayed name, not the id, and byte by byte: capitals come before small
    // letters, and accented initials after both.
    std::sort(out.begin(), out.end(), [](const Language& a, const Language& b) { return a.name < b.name; });
    return out;
}

QString AutoCaptionsTool::captionFile(const QUrl& movie) {
    const std::filesystem::path path = movie.toLocalFile().toStdString();
    return QString::fromStdString((path.parent_path() / SRT::sidecarPath(path.filename().string())).string());
}

// An empty list covers a remote address, a missing or refused file and a file without cues alike,
// so callers need a single check.
std::vector<SRTCue> AutoCaptionsTool::sidecarCues(const QUrl& movie) {
    if (!movie.isLocalFile()) return {};
    std::string why;
    const std::optional<std::string> text = readSmallRegularFile(captionFile(movie).toStdString(), kLargestCaptionFile, &why);
    if (!text) {
        if (!why.empty()) logLine("captions not read for an export (" + why + ")");
        return {};
    }
    return SRT::parse(*text);
}

std::shared_ptr<CaptionOverlayRenderer> AutoCaptionsTool::burnInRenderer(const QUrl& movie) {
    const AutoCaptionsSettings current = settings.value();
    // Both switches count, because turning captions off leaves burnIn stored as it was: enabled
    // false with burnIn true still gives no overlay. Checking first also avoids reading the file
    // for nothing.
    if (!current.enabled || !current.burnIn) return nullptr;
    std::vector<SRTCue> cues = sidecarCues(movie);
    if (cues.empty()) return nullptr;
    return std::make_shared<CaptionOverlayRenderer>(std::move(cues), current.style);
}

std::shared_ptr<ExportOverlay> AutoCaptionsTool::burnInOverlay(const QUrl& movie) {
    std::shared_ptr<CaptionOverlayRenderer> renderer = burnInRenderer(movie);
    if (!renderer) return nullptr;
    return std::make_shared<BurnedInCaptions>(std::move(renderer));
}

// Gives one strip per movie address, reusing it while it lives. The strip is created without a
// parent and the map holds just a QPointer, so the widget that takes it in must own it. Dead
// entries are removed here, otherwise the map would grow with each closed preview.
QWidget* AutoCaptionsTool::previewAccessory(const QUrl& movie) {
    // Strips of closed windows are gone with them.
    accessories_.removeIf([](const auto& entry) { return entry.value().isNull(); });
    // value() returns a null pointer for an unknown movie, so a new one and one whose strip is
    // gone take the same path.
    QPointer<CaptionsPreviewAccessory> kept = accessories_.value(movie);
    if (!kept) {
        kept = new CaptionsPreviewAccessory(movie, *this);
        accessories_.insert(movie, kept);
    }
    return kept;
}

// False when there is no opener or when the opener reports failure. The path is worked out from
// the movie's name, not looked up on disk.
bool AutoCaptionsTool::revealCaptionFile(const QUrl& movie) {
    DesktopOpener* opener = services_.opener ? services_.opener() : nullptr;
    return opener && opener->revealItems({captionFile(movie)});
}

} // namespace tocka
