#pragma once
// Movie files read picture by picture and exported: the preview's player decodes through a
// reader, and the exports (MOV, MP4, GIF, vertical clips) are written from them.
//
// Opening follows the movie probe's rules: only regular files are opened (a FIFO or a dangling
// link under a movie's name is refused at once), probing is bounded in bytes and time, and
// frames over MovieProbe::kLargestFramePixels are refused.
//
// An export never harms what is at its destination until it has succeeded: it writes a temp
// file beside it (AtomicFile's naming) and renames it into place only when the movie is
// complete; a failure or a cancel removes the temp and leaves the old file as it was.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSize>

#include "core/export/zoom_paths.h"

namespace tocka {

// What a movie file says about itself once opened.
struct MovieInfo {
    double duration = 0;     // seconds; 0 when unknown
    int width = 0;           // natural size of the first video track in pixels; 0 without one
    int height = 0;
    double frameRate = 30;   // the video's nominal rate (frames are still kept at their own times)
    int audioTracks = 0;
    bool hasVideo() const { return width > 0 && height > 0; }
};

// One decoded picture and the time (seconds of the movie) it appears.
struct MovieFrame {
    double time = 0;
    QImage image; // Format_RGB32
};

class MovieDecoder {
public:
    virtual ~MovieDecoder() = default;
    virtual const MovieInfo& info() const = 0;
    // The next nextFrame() is the picture on screen at `t` (decoded from the key frame before),
    // and audio continues exactly from `t`. False when the movie cannot be read there.
    virtual bool seek(double t) = 0;
    // The next picture in time order, scaled to fit the `fit` given at opening (aspect kept);
    // none at the end or on an error.
    virtual std::optional<MovieFrame> nextFrame() = 0;
    // Up to `frames` frames of interleaved stereo float at 48 kHz: every audio track at full
    // volume, summed, from the last seek on. Returns the frames written; 0 at the end.
    virtual int readAudio(float* out, int frames) = 0;
    // While a seek is served, `newest` is asked between packets for a newer seek waiting (none:
    // nothing waits). When the waiting one could not go on from the pictures decoded so far (it
    // needs another key frame), nextFrame() gives the unfinished seek up and returns none at
    // once, so no time goes into pictures nobody will see. By default seeks always finish.
    virtual void setSeekInterruption(std::function<std::optional<double>()> newest) { (void)newest; }
};

// Images composited over every frame of a movie export (never a GIF), such as burned-in
// captions. Called from export threads, possibly for several frames at once: an overlay guards
// its own state.
class ExportOverlay {
public:
    struct Placed {
        QImage image;   // premultiplied ARGB
        QPoint topLeft; // where its top-left corner goes, from the frame's top-left
    };
    virtual ~ExportOverlay() = default;
    // For the movie time `t` and the frame's pixel size; none when nothing is drawn then. Only
    // the part inside the frame is used.
    virtual std::optional<Placed> image(double t, QSize renderSize) = 0;
};

// A function from the movie time to the part of the frame shown (fractions, top-down).
using CropFunction = std::function<ZoomState::Rect(double t)>;

enum class ExportFormat { mov, mp4, gif };

// The errors an export reports, each with its message.
struct ExportError {
    enum class Kind { failed, noVideo, cancelled };
    Kind kind = Kind::failed;
    std::string detail; // the reason of `failed`

    static ExportError failed(std::string why) { return {Kind::failed, std::move(why)}; }
    static ExportError noVideo() { return {Kind::noVideo, {}}; }
    static ExportError cancelled() { return {Kind::cancelled, {}}; }
    // "Export failed: <detail>", "That recording has no video track." or "Export cancelled."
    std::string message() const;
    bool operator==(const ExportError&) const = default;
};

struct MovieExportJob {
    std::filesystem::path source;
    std::filesystem::path destination;
    ExportFormat format = ExportFormat::mov; // mp4: MPEG-4; mov: QuickTime; gif: an animated GIF
    double trimStart = 0;
    double trimEnd = 0;
    CropFunction crop;                       // none: the whole frame
    QSize outputSize;                        // empty: the source's own size (made even)
    std::shared_ptr<ExportOverlay> overlay;  // movies only
    int gifFPS = 15;
    int gifMaxWidth = 800;
    // Never replace a file at the destination: when one appears there, the next free numbered
    // name beside it ("x 2.mp4", "x 3.mp4" ...) is taken instead.
    bool keepExisting = false;

    // Set by the caller from any thread; checked between frames.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // Written by the export as it goes (0 to 1); the caller reads it when it likes.
    std::shared_ptr<std::atomic<double>> progress = std::make_shared<std::atomic<double>>(0.0);
};

// Where the export went (its destination, or the numbered name it took), or why it failed.
using MovieExportResult = std::variant<std::filesystem::path, ExportError>;

class MovieSource {
public:
    struct OpenOptions {
        bool video = true;
        bool audio = true;
        QSize fit; // pictures larger than this are scaled down to fit; empty: the natural size
    };
    virtual ~MovieSource() = default;
    // Any thread. The reason in plain words when the file cannot be opened as a movie.
    virtual std::variant<std::unique_ptr<MovieDecoder>, std::string> open(const std::filesystem::path& movie,
                                                                         const OpenOptions& options) = 0;
    // Runs the export on the calling thread (not the main thread) until it ends.
    virtual MovieExportResult exportMovie(const MovieExportJob& job) = 0;

    // The picture of one exported frame: `source` cropped to `crop` (fractions of it, top-down,
    // with sub-pixel precision), scaled to `renderSize`, with the overlay's image on top.
    // Crops narrower or lower than kSmallestCropPixels source pixels are widened around their
    // centre to that size.
    static QImage compositeFrame(const QImage& source, const ZoomState::Rect& crop, QSize renderSize,
                                 const std::optional<ExportOverlay::Placed>& overlay = std::nullopt);
    // The part of a picture of `sourceSize` that `crop` shows, in its pixels, as compositeFrame
    // takes it (widened, kept inside; a crop that is not finite shows the whole picture).
    static QRectF cropArea(const ZoomState::Rect& crop, QSizeF sourceSize);
    static constexpr double kSmallestCropPixels = 16;
};

} // namespace tocka
