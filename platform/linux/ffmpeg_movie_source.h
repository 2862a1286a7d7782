#pragma once
// Movies read and exported with FFmpeg (loaded at run time, see ffmpeg_library.h).
//
// Reading keeps the movie probe's rules: the file is opened once, non-blocking, and must be a
// regular file; only the QuickTime/MPEG-4 demuxer reads it, through that descriptor, within
// FfmpegMovieProbe::kProbeBytes of probing and a deadline for opening.
//
// Movie exports: H.264 (libx264, CRF 18, preset medium) in yuv420p with the BT.709 matrix, every
// audio track mixed at full volume into one AAC 48 kHz stereo track, the index first (moov
// before the media) so players can start before the whole file arrived. Without a crop or an
// overlay each picture keeps its own time; with one, pictures are made at the movie's rate, the
// last one repeated, so a zoom still moves while the screen stands still.
//
// GIF exports: frames at GIFTiming's times and size, one palette for the whole range (a first
// pass over the frames finds it, the second maps them onto it; only one frame is held at a time),
// delays in hundredths, looping for ever.

#include "platform/ports/movie_source.h"

struct AVFrame;

namespace tocka {

// A decoder that also hands out its pictures as decoded, without turning them into RGB: movie
// exports crop, scale and caption them in YUV and re-encode them with no trip through RGB.
class FfmpegRawPictures {
public:
    virtual ~FfmpegRawPictures() = default;
    // The next picture as decoded and its time; null at the end. Valid until the next call.
    virtual const AVFrame* nextRawPicture(double& time) = 0;
};

class FfmpegMovieSource final : public MovieSource {
public:
    // Opening a movie that takes longer than this (a slow or stalled disk) is given up.
    static constexpr double kOpenDeadlineSeconds = 10.0;
    // H.264 quality of movie exports: visually lossless.
    static constexpr int kCrf = 18;

    std::variant<std::unique_ptr<MovieDecoder>, std::string> open(const std::filesystem::path& movie,
                                                                 const OpenOptions& options) override;
    MovieExportResult exportMovie(const MovieExportJob& job) override;

    // A video decoder that is also FfmpegRawPictures: its nextFrame() gives nothing.
    static std::variant<std::unique_ptr<MovieDecoder>, std::string> openRaw(const std::filesystem::path& movie);
};

} // namespace tocka
