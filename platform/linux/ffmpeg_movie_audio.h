#pragma once
// MovieAudio over FFmpeg (loaded at run time, platform/linux/ffmpeg_library.h): the movie's last
// audio stream decoded and converted by libswresample, the same conversion the ffmpeg program
// makes with "-ac 1 -ar <rate>".

#include "platform/ports/movie_audio.h"

namespace tocka {

class FfmpegMovieAudio final : public MovieAudio {
public:
    // Inputs beyond these are refused: no recording has them, and they would only ask for huge
    // conversion buffers.
    static constexpr int kHighestSampleRate = 384000;
    static constexpr int kMostChannels = 16;

    std::variant<std::unique_ptr<MovieAudioTrack>, MovieAudioFailure> openLastTrack(const std::filesystem::path& movie,
                                                                                    int sampleRate) override;
};

} // namespace tocka
