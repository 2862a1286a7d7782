#pragma once
// The movie probe over FFmpeg (loaded at run time, see ffmpeg_library.h). Only QuickTime and
// MPEG-4 files are read, only from the local file itself, within kProbeBytes of probing,
// kMostPackets packets and kDeadlineSeconds in all.

#include "platform/ports/movie_probe.h"

namespace tocka {

class FfmpegMovieProbe final : public MovieProbe {
public:
    // Enough to find the streams of any movie whose index lies at its start or end.
    static constexpr int kProbeBytes = 8 * 1024 * 1024;
    // Packets read while looking for the thumbnail's frame: well past half a second of any
    // movie of one video and two audio tracks.
    static constexpr int kMostPackets = 1500;
    // A movie that takes longer than this (a slow or stalled disk) is given up.
    static constexpr double kDeadlineSeconds = 10.0;

    MovieFacts probe(const std::filesystem::path& movie) override;
};

} // namespace tocka
