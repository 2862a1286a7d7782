#pragma once
// One screen recording: frames of a screen area from the screen-capture port, the system audio
// (tocka's own sounds included) or, with system audio off, the click sounds straight from the
// sound engine's mix, and the microphone when asked, written into a new QuickTime movie.
//
// A ScreenRecorder serves exactly one recording: create it, start() it, stop() it once, wait for
// finished(), drop it. Every time stamp (frames, audio, startSeconds) is on the monotonic clock
// (Clock::uptime), so clicks logged against startSeconds land on the movie's time line.
//
// The movie's time line starts with the first captured frame (the capture hands one over at
// once) and ends at the stop, the last frame held until then. A screen that is unplugged or
// resized, or a disk that refuses more bytes, ends the capture by itself: onStreamError says so
// and the controller stops the recorder, which keeps everything written so far.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <QObject>
#include <QRect>
#include <QString>

#include "app/sound/sound_engine.h"
#include "core/foundation/clock.h"
#include "core/foundation/locked.h"
#include "core/recorder/recording_options.h"
#include "platform/linux/ffmpeg_movie_writer.h"
#include "platform/linux/movie_file.h"
#include "platform/ports/audio_capture.h"
#include "platform/ports/screen_capture.h"
#include "platform/ports/screens.h"

namespace tocka {

// The sound engine's tap on its final mix, as the recorder uses it.
struct ClickSoundTap {
    std::function<void(SoundEngine::TapHandler)> install;
    std::function<void()> remove;
    static ClickSoundTap of(SoundEngine& engine);
};

// What a stopped recording gives back.
struct RecordingOutcome {
    std::variant<double, RecorderError> result; // the movie's length in seconds, or why there is none
    std::string path;                           // where the movie is (empty without one)
    bool endedEarly = false;                    // the writing stopped before the stop (disk full, I/O error)
    std::string earlyReason;
    MovieRelocation relocation = MovieRelocation::none; // why `path` is not where the movie began
};

class ScreenRecorder : public QObject {
    Q_OBJECT
public:
    // Creates the movie's byte sink for a path (MovieFile::create by default).
    using SinkFactory = std::function<std::variant<std::unique_ptr<MovieByteSink>, std::string>(const std::string& path)>;

    struct Services {
        ScreenCapture& screen;
        AudioCapture& audio;
        ClickSoundTap clicks;
        SinkFactory makeSink;         // empty: MovieFile::create
        const Clock& clock = Clock::system();
    };

    // `display`: the screen (its frame in points, its scale, its name, the RandR output watched;
    // no name: none to watch); `rect`: the area within the display (its own points, top-left
    // origin), none for the whole display. The area is turned into device pixels here, once:
    // the movie has the screen's pixels, twice the points each way on a screen at 2x.
    ScreenRecorder(Services services, const ScreenInfo& display, std::optional<QRect> rect, RecordingOptions options,
                   QObject* parent = nullptr);
    ~ScreenRecorder() override;

    PixelSize pixelSize() const { return pixelSize_; }
    // The captured rectangle in device pixels of the desktop.
    QRect captureArea() const { return area_; }

    // Main thread. Creates the movie (a taken name gets " 2", " 3" ... before ".mov"), starts
    // writing and the capture; the sound engine's tap when system audio is off.
    std::optional<RecorderError> start();
    // Main thread, once after a successful start: stops the capture and finishes the movie off
    // the main thread; finished() follows on the main thread.
    void stop();

    // Uptime of the movie's first frame; none until it was written. Any thread.
    std::optional<double> startSeconds() const { return startSeconds_.read(); }
    // The movie being written; empty before start().
    std::string outputPath() const { return outputPath_; }
    // The microphone was asked for but there is none: the movie has no microphone track.
    bool microphoneMissing() const { return microphoneMissing_; }

    // The windows (X window ids) that were asked to be left out of the movie, as last given.
    // Kept and answered, but an X11 capture reads the root window's pixels, where every window
    // is drawn: none is actually left out. Main thread.
    void updateExcludedWindows(std::vector<quint64> windows) { excludedWindows_ = std::move(windows); }
    const std::vector<quint64>& excludedWindows() const { return excludedWindows_; }

    // The capture stopped by itself (screen gone, writing failed), with the reason in plain words.
    // Called once, on any thread; set before start().
    std::function<void(const QString& reason)> onStreamError;

signals:
    void finished(const tocka::RecordingOutcome& outcome);

private:
    void streamEnded(const QString& reason);

    Services services_;
    RecordingOptions options_;
    QRect area_;
    QString output_;
    PixelSize pixelSize_;
    std::string outputPath_;
    bool microphoneMissing_ = false;
    std::vector<quint64> excludedWindows_;
    bool tapInstalled_ = false;
    bool stopping_ = false;

    std::unique_ptr<FfmpegMovieWriter> writer_;
    std::unique_ptr<CaptureStream> capture_;
    std::unique_ptr<AudioCaptureStream> systemAudio_;
    std::unique_ptr<AudioCaptureStream> microphone_;
    Locked<std::optional<double>> startSeconds_;
    std::atomic<bool> endReported_{false};
    std::thread finisher_;
};

} // namespace tocka
