#pragma once
// Writes one screen recording as a QuickTime movie with FFmpeg: H.264 (libx264, preset veryfast)
// or HEVC (libx265, preset ultrafast, tagged "hvc1") in yuv420p with BT.709 colours, then one AAC
// 48 kHz stereo track per audio source, in the order the recorder asks for them.
//
// The movie is written as fragments, one per key frame, each appended to the byte sink as soon as
// it is complete and never rewritten: a crash or a full disk leaves a movie playable up to its
// last key frame.
//
// Threads: frames are converted to yuv420p on the caller's thread (straight from the capture's
// memory) and wait in a queue of kQueueFrames for the writer's own thread ("com.tocka.recorder"),
// which encodes and writes; a frame that finds the queue full is dropped, never waited for. Audio
// blocks are placed on the movie's time line by their time stamps: a gap is filled with silence,
// an overlap is cut off, and audio before the first frame is not written.
//
// The movie's time line starts with the first frame the writer accepts and ends at the stop time
// given to finish(): the last frame stays on screen until then and every audio track is filled
// with silence up to it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/prefs/prefs.h"
#include "core/recorder/recording_options.h"
#include "platform/linux/movie_file.h"
#include "platform/ports/screen_capture.h"

namespace tocka {

struct MovieSettings {
    PixelSize size;  // of the movie; frames of another size are scaled to it
    int fps = 30;    // the encoder's expected frame rate
    VideoCodecChoice codec = VideoCodecChoice::h264;
    std::int64_t bitRate = RecordingNumbers::kMinBitRate;
    int audioTracks = 0; // AAC tracks after the video track
};

class FfmpegMovieWriter {
public:
    static constexpr int kQueueFrames = 6;
    // Differences between where an audio block belongs and where the track ends that are taken
    // as jitter of the time stamps, not as a gap or an overlap: 40 ms.
    static constexpr int kAudioJitterFrames = 1920;
    // A track that got no audio for this long behind the video is filled with silence meanwhile,
    // so its silence does not hold back the fragments of the movie.
    static constexpr double kAudioStarvedSeconds = 1.0;

    // The writing stopped because the sink refused bytes (disk full, I/O error); called once, on
    // the writer's thread, with the error in plain words. What was written stays.
    using FailureHandler = std::function<void(const std::string& error)>;

    struct OpenResult {
        std::unique_ptr<FfmpegMovieWriter> writer; // set on success
        std::string error;                         // plain words otherwise
    };
    static OpenResult open(const MovieSettings& settings, std::unique_ptr<MovieByteSink> sink,
                           FailureHandler onFailure = {});

    struct Finish {
        enum class Outcome { saved, noFrames };
        Outcome outcome = Outcome::saved;
        double duration = 0;  // seconds of movie kept
        std::string path;     // where the movie is (empty for noFrames: nothing is left)
        std::string error;    // the sink's error when the writing ended early
        bool endedEarly = false;
        MovieRelocation relocation = MovieRelocation::none; // why `path` is not where the movie began
    };

    ~FfmpegMovieWriter(); // finishes at the last frame's time when finish() was not called
    FfmpegMovieWriter(const FfmpegMovieWriter&) = delete;
    FfmpegMovieWriter& operator=(const FfmpegMovieWriter&) = delete;

    // One thread at a time. False when the frame was dropped (queue full, stopped, or its time
    // not after the previous frame's). The first accepted frame starts the movie's time line.
    bool appendVideo(const CaptureFrameView& frame);
    // Interleaved stereo float at 48 kHz; `time` of the first frame, on the frames' clock.
    // Audio before the first video frame, or after finish() began, is not written.
    void appendAudio(int track, const float* interleaved, int frames, double time);
    // Time of the first accepted frame; none before it.
    std::optional<double> startTime() const;
    int droppedFrames() const { return dropped_.load(); }

    // Stops taking frames, writes everything queued, shows the last frame until `stopTime` and
    // closes the movie. No frame accepted: the movie is removed (noFrames). Blocks until done.
    Finish finish(double stopTime);

private:
    struct State;
    explicit FfmpegMovieWriter(std::unique_ptr<State> state);
    static OpenResult openWith(const MovieSettings& settings, std::unique_ptr<MovieByteSink>& sink,
                               FailureHandler onFailure);
    void run();

    std::unique_ptr<State> s_;
    std::atomic<int> dropped_{0};
    bool finished_ = false;
};

} // namespace tocka
