#pragma once
// The sound of one audio track of a movie, decoded and converted for listening: mono 16-bit
// samples at a rate of the caller's choosing, read front to back in pieces, so a recording of
// hours costs no more memory than one of seconds.
//
// Only regular files are opened (a FIFO or device under a movie's name is refused at once), and
// only as QuickTime or MPEG-4 movies.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include <QString>

namespace tocka {

class MovieAudioTrack {
public:
    virtual ~MovieAudioTrack() = default;
    // Where the track's first sample plays on the movie's timeline, seconds.
    virtual double start() const = 0;
    // The track's length as the movie's header states it; only an estimate (a cut-off file
    // states more than it holds). None when it states nothing.
    virtual std::optional<double> statedDuration() const = 0;
    // Up to `max` samples following the ones read before; 0 at the end of the track. A damaged
    // stretch is skipped, a cut-off file ends where its data ends.
    virtual std::size_t read(std::int16_t* out, std::size_t max) = 0;
};

struct MovieAudioFailure {
    enum class Kind { unreadable, noAudio };
    Kind kind = Kind::unreadable;
    QString reason; // for unreadable: what went wrong, in plain words
};

class MovieAudio {
public:
    virtual ~MovieAudio() = default;
    // The last audio track of the movie (the recorder writes the microphone last), converted to
    // `sampleRate` mono. Any thread; each track is used by one thread at a time.
    virtual std::variant<std::unique_ptr<MovieAudioTrack>, MovieAudioFailure> openLastTrack(
        const std::filesystem::path& movie, int sampleRate) = 0;
};

} // namespace tocka
