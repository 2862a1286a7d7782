#pragma once
// Turns the speech of a recorded movie into timed words, on this computer alone.
//
// It refuses to start without the speech model, or when the chosen language has no installed
// model (a model serves every locale of its language: en-GB is heard by the US English one).
// The movie's last audio track (the microphone, as the recorder orders its tracks) is decoded
// and converted to 16 kHz mono and fed to one recogniser session in chunks of about 50 s; each
// chunk is a stream of its own, and its words are moved to the movie's timeline. Chunks follow
// the audio actually decoded, not the length the movie's header states, so a header that
// promises hours over seconds of sound costs nothing extra; a track that ends early simply gives
// its last chunk early. No sample and no word ever touches the disk.
//
// One call is one complete transcription; it loads the model (about 120 MB) and frees it before
// returning. `stop` is checked between blocks of a tenth of a second, so a quitting tocka waits
// well under a second.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/captions/caption_cues.h"
#include "core/captions/transcriber_error.h"
#include "platform/ports/availability.h"

namespace tocka {

class MovieAudio;
class SpeechRecognizer;

struct Transcriber {
    // The longest chunk, and the shortest last piece that stays a chunk of its own.
    static constexpr double kChunkSeconds = 50;
    static constexpr double kShortestLastChunkSeconds = 2;
    // Samples per feed (and between checks of `stop`).
    static constexpr std::size_t kBlockSamples = 1600;
    // Less audio than this is no audio at all.
    static constexpr double kShortestAudioSeconds = 0.05;

    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    using Result = std::variant<std::vector<TranscriptWord>, TranscriberError, Stopped>;

    struct Inputs {
        MovieAudio& audio;
        SpeechRecognizer& recognizer;
        // Whether the speech model is there (asked first; never asks the user anything).
        std::function<Availability()> model;
    };

    // `progress` is called on the calling thread after each chunk with the share done, the last
    // call with 1.0; `stop` (may be null) ends the transcription early.
    static Result transcribe(const Inputs& inputs, const std::filesystem::path& movie,
                             const std::optional<std::string>& localeID, const std::function<void(double)>& progress,
                             const std::atomic<bool>* stop = nullptr);
};

} // namespace tocka
