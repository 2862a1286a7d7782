/*
 * Runs one recording from capture to finished movie. The constructor fixes the pixel area and
 * movie size; start() then opens the sink, the writer, the audio streams, the picture capture and,
 * without system audio, the click tap, in that order. The capture and audio callbacks push
 * straight into the writer through a raw pointer, so every producer has to stop before the writer
 * finishes or goes away. stop() silences the producers, finishes the movie on a separate thread
 * and posts the outcome back to the recorder's own thread. An end nobody asked for passes through
 * streamEnded(), which reports at most once.
 */
#include "app/recorder/screen_recorder.h"

#include <QMetaObject>
#include <QPointer>

#include "core/foundation/log.h"

namespace tocka {

// Both closures hold the engine by reference, so it must outlive any use of the returned tap.
ClickSoundTap ClickSoundTap::of(SoundEngine& engine) {
    return {[&engine](SoundEngine::TapHandler handler) { engine.installTap(std::move(handler)); },
            [&engine] { engine.removeTap(); }};
}

ScreenRecorder::ScreenRecorder(Services services, const ScreenInfo& display, std::optional<QRect> rect,
                               RecordingOptions options, QObject* parent)
    : QObject(parent), services_(std::move(services)), options_(std::move(options)), output_(display.name) {
    // The one conversion from points to the device pixels the capture reads.
    area_ = display.pixelRect(rect ? rect->translated(display.frame.topLeft()) : display.frame);
    // Device pixels now: one pixel per unit, the codec's width limit still applies.
    pixelSize_ = RecordingNumbers::pixelSize(area_.width(), area_.height(), options_.codec, 1.0);
}

ScreenRecorder::~ScreenRecorder() {
    // The join comes first because the finishing thread uses both this object and its writer.
    // After a stop() the tap flag is already false, so the tap is not removed twice.
    if (finisher_.joinable()) finisher_.join();
    if (tapInstalled_ && services_.clicks.remove) services_.clicks.remove();
    if (capture_) capture_->stop();
    if (systemAudio_) systemAudio_->stop();
    if (microphone_) microphone_->stop();
}

std::optional<RecorderError> ScreenRecorder::start() {
    if (writer_) return RecorderError::writerFailed("the recording was started already");
    std::variant<std::unique_ptr<MovieByteSink>, std::string> made =
        services_.makeSink ? services_.makeSink(options_.outputPath)
                           : [&]() -> std::variant<std::unique_ptr<MovieByteSink>, std::string> {
                                 auto file = MovieFile::create(options_.outputPath);
                                 if (auto* error = std::get_if<std::string>(&file)) return *error;
                                 auto& movie = std::get<std::unique_ptr<MovieFile>>(file);
                                 // The created file may have another name than the one asked for,
                                 // so its real path is read before the movie is moved into the
                                 // sink. A sink from makeSink reports no path, and the requested
                                 // one is used below.
                                 outputPath_ = movie->path();
                                 return std::unique_ptr<MovieByteSink>(std::move(movie));
                             }();
    if (auto* error = std::get_if<std::string>(&made)) return RecorderError::writerFailed(*error);
    if (outputPath_.empty()) outputPath_ = options_.outputPath;

    // Decided before the writer opens, because the number of tracks is part of its settings.
    microphoneMissing_ = options_.microphone && !services_.audio.microphone();
    const bool withMicrophone = options_.microphone && !microphoneMissing_;

    MovieSettings settings;
    settings.size = pixelSize_;
    // A rate of zero or less falls back to 30 frames a second; the capture request below uses the
    // same corrected value.
    settings.fps = options_.fps > 0 ? options_.fps : 30;
    settings.codec = options_.codec;
    settings.bitRate = RecordingNumbers::bitRate(pixelSize_, settings.fps, options_.codec);
    // Track 0 exists even with system audio off, so the microphone is at index 1 whenever it is
    // recorded.
    settings.audioTracks = withMicrophone ? 2 : 1; // system audio or click sounds, then the microphone
    FfmpegMovieWriter::OpenResult opened = FfmpegMovieWriter::open(
        settings, std::move(std::get<std::unique_ptr<MovieByteSink>>(made)),
        [this](const std::string& error) { streamEnded(QString::fromStdString(error)); });
    if (!opened.writer) return RecorderError::writerFailed(opened.error.empty() ? "unknown error" : opened.error);
    writer_ = std::move(opened.writer);
    FfmpegMovieWriter* writer = writer_.get();

    // Audio before the picture: its first blocks are then ready when the first frame arrives.
    auto track = [writer](int index) {
        return [writer, index](const AudioBlockView& block) {
            writer->appendAudio(index, block.samples, block.frames, block.time);
        };
    };
    if (options_.systemAudio) {
        AudioCapture::StartResult audio = services_.audio.start(AudioCaptureSource::systemAudio, track(0));
        if (audio.stream) systemAudio_ = std::move(audio.stream);
        else logLine("system audio could not be recorded: " + audio.error.toStdString());
    }
    if (withMicrophone) {
        AudioCapture::StartResult audio = services_.audio.start(AudioCaptureSource::microphone, track(1));
        if (audio.stream) microphone_ = std::move(audio.stream);
        else logLine("the microphone could not be recorded: " + audio.error.toStdString());
    }

    CaptureRequest request;
    request.area = area_;
    request.output = output_;
    request.fps = settings.fps;
    request.showsCursor = true;
    ScreenCapture::StartResult capture = services_.screen.start(
        request,
        [this, writer, started = false](const CaptureFrameView& frame) mutable {
            if (writer->appendVideo(frame) && !started) {
                started = true;
                startSeconds_.write(writer->startTime());
            }
        },
        [this](const QString& reason) { streamEnded(reason); });
    // Without a picture there is no recording. The audio streams stop first because their
    // callbacks still point at the writer, which is destroyed here; an empty writer_ also lets
    // start() be called again.
    if (!capture.stream) {
        if (systemAudio_) systemAudio_->stop();
        if (microphone_) microphone_->stop();
        systemAudio_.reset();
        microphone_.reset();
        writer_->finish(services_.clock.uptime()); // no frame: the new file goes again
        writer_.reset();
        return RecorderError::captureFailed(capture.error.toStdString());
    }
    capture_ = std::move(capture.stream);

    if (!options_.systemAudio && services_.clicks.install) {
        services_.clicks.install([writer](const TapBuffer& buffer, const AudioTime& time) {
            // Buffers with another channel count are dropped, not converted.
            if (buffer.channels == RecordingNumbers::kAudioChannels)
                writer->appendAudio(0, buffer.samples, buffer.frames, time.hostTime);
        });
        tapInstalled_ = true;
    }
    return std::nullopt;
}

void ScreenRecorder::streamEnded(const QString& reason) {
    // exchange() hands back the old value, so when the writer and the capture both report an end,
    // from whichever threads, only the first gets through.
    if (endReported_.exchange(true)) return;
    if (onStreamError) onStreamError(reason);
}

void ScreenRecorder::stop() {
    // Does nothing before a successful start or on a second call; stopping_ is never cleared, so
    // the finishing thread is started only once.
    if (!writer_ || stopping_) return;
    stopping_ = true;
    endReported_.store(true); // what stops now was asked for
    if (tapInstalled_ && services_.clicks.remove) services_.clicks.remove();
    tapInstalled_ = false;
    if (capture_) capture_->stop();
    if (systemAudio_) systemAudio_->stop();
    if (microphone_) microphone_->stop();
    // Nothing is captured any more: the movie ends now, its last frame held until then.
    const double stopTime = services_.clock.uptime();

    QPointer<ScreenRecorder> self(this);
    // The raw writer pointer stays valid because the destructor joins this thread before the
    // members are destroyed.
    finisher_ = std::thread([this, self, stopTime, writer = writer_.get()] {
        const FfmpegMovieWriter::Finish done = writer->finish(stopTime);
        RecordingOutcome outcome;
        if (done.outcome == FfmpegMovieWriter::Finish::Outcome::noFrames) {
            outcome.result = RecorderError::noFrames();
        } else {
            outcome.result = done.duration;
            outcome.path = done.path;
            outcome.endedEarly = done.endedEarly;
            outcome.earlyReason = done.error;
            outcome.relocation = done.relocation;
        }
        // Queued, so outputPath_ changes and finished() is emitted on the recorder's thread. An
        // outcome without a path keeps the earlier one.
        QMetaObject::invokeMethod(
            this,
            [self, outcome] {
                if (!self) return;
                self->outputPath_ = outcome.path.empty() ? self->outputPath_ : outcome.path;
                emit self->finished(outcome);
            },
            Qt::QueuedConnection);
    });
}

} // namespace tocka
