/*
 * Turns a movie's audio into words timed against the movie. The model, the language, the track and
 * its length are checked before the recognizer session is opened; then the audio goes through it
 * chunk by chunk. Samples wait in `ahead` between the track and the session, which lets the loop
 * see how much audio is left before it closes a chunk. A stop is polled between reads and feeds
 * and discards the words found so far.
 */
#include "app/tools/auto_captions/transcriber.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/captions/speech_language.h"
#include "platform/ports/movie_audio.h"
#include "platform/ports/speech_recognizer.h"

namespace tocka {

Transcriber::Result Transcriber::transcribe(const Inputs& inputs, const std::filesystem::path& movie,
                                            const std::optional<std::string>& localeID,
                                            const std::function<void(double)>& progress,
                                            const std::atomic<bool>* stop) {
    // Relaxed order is enough, as no other data is passed along with the flag. Without a flag the
    // run cannot be stopped.
    auto stopped = [&] { return stop && stop->load(std::memory_order_relaxed); };

    if (inputs.model && !inputs.model()) return TranscriberError::notAuthorized();

    const std::string locale = SpeechLanguage::chosen(localeID);
    // Used only in the error below; when no locale was chosen, the requested tag itself is named.
    const std::string language = locale.empty() ? std::string(localeID.value_or("")) : SpeechLanguage::ownName(locale);
    const std::optional<std::string> model = SpeechLanguage::modelFor(locale, inputs.recognizer.languages());
    if (!model) return TranscriberError::onDeviceUnsupported(language);

    constexpr int rate = SpeechRecognizer::kSampleRate;
    auto opened = inputs.audio.openLastTrack(movie, rate);
    if (auto* failure = std::get_if<MovieAudioFailure>(&opened)) {
        if (failure->kind == MovieAudioFailure::Kind::noAudio) return TranscriberError::noAudio();
        return TranscriberError::failed(failure->reason.toStdString());
    }
    // `opened` owns the track, as `session` below owns the speech session, so both must live until
    // the last chunk is done.
    MovieAudioTrack& track = *std::get<std::unique_ptr<MovieAudioTrack>>(opened);

    // Enough audio to be worth the model at all?
    std::vector<std::int16_t> block(kBlockSamples);
    const auto shortest = static_cast<std::size_t>(std::ceil(kShortestAudioSeconds * rate));
    std::vector<std::int16_t> ahead; // samples read but not yet fed
    // More than the shortest length is needed: if that were 1600 samples, 1600 would end as
    // noAudio and 1601 go on. What is read here stays in `ahead` and opens the first chunk.
    while (ahead.size() <= shortest) {
        const std::size_t n = track.read(block.data(), block.size());
        if (n == 0) break;
        ahead.insert(ahead.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
        if (stopped()) return Stopped{};
    }
    if (ahead.size() <= shortest) return TranscriberError::noAudio();

    if (stopped()) return Stopped{};
    auto session = inputs.recognizer.open(*model);
    if (auto* why = std::get_if<QString>(&session)) return TranscriberError::failed(why->toStdString());
    SpeechSession& speech = *std::get<std::unique_ptr<SpeechSession>>(session);

    // Progress counts chunks against the plan the header suggests, corrected as the audio runs.
    const double stated = track.statedDuration().value_or(0);
    // A length of 3.4 chunks plans 3; a missing or infinite one plans 1. The limits also keep the
    // conversion to an integer defined.
    const std::size_t planned =
        std::size_t(std::clamp(std::round(std::isfinite(stated) ? stated / kChunkSeconds : 0.0), 1.0, 1e6));
    const auto chunkSamples = static_cast<std::size_t>(kChunkSeconds * rate);
    const auto lastPieceSamples = static_cast<std::size_t>(kShortestLastChunkSeconds * rate);

    std::vector<TranscriptWord> words;
    std::size_t chunkStart = 0; // samples before the current chunk
    std::size_t fedInChunk = 0;
    std::size_t chunksDone = 0;
    bool ended = false;
    speech.begin();
    auto feed = [&](const std::int16_t* samples, std::size_t count) {
        speech.feed(samples, count);
        fedInChunk += count;
    };
    auto endChunk = [&] {
        // Word times count from the start of their chunk. With a track start of 0.5 s and 30 s of
        // samples before this chunk, a word at 1.2 s lands at 31.7 s. chunkStart may move on only
        // after that.
        const double offset = track.start() + double(chunkStart) / rate;
        for (SpeechWord& w : speech.end()) words.emplace_back(std::move(w.text), w.start + offset, w.duration);
        chunkStart += fedInChunk;
        fedInChunk = 0;
        ++chunksDone;
    };

    while (!ended) {
        if (stopped()) return Stopped{};
        // Fill `ahead` up to the chunk's end plus the shortest last piece, so a short tail is
        // known before the chunk closes.
        const std::size_t wanted = chunkSamples - fedInChunk + lastPieceSamples;
        while (ahead.size() < wanted) {
            const std::size_t n = track.read(block.data(), std::min(block.size(), wanted - ahead.size()));
            if (n == 0) {
                ended = true;
                break;
            }
            ahead.insert(ahead.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
            if (stopped()) return Stopped{};
        }
        // The rest of this chunk, or everything left when only a short tail follows.
        const std::size_t take = ended ? ahead.size() : chunkSamples - fedInChunk;
        // Fed in blocks so that a stop is noticed in the middle of a chunk.
        for (std::size_t at = 0; at < take; at += kBlockSamples) {
            if (stopped()) return Stopped{};
            feed(ahead.data() + at, std::min(kBlockSamples, take - at));
        }
        ahead.erase(ahead.begin(), ahead.begin() + std::ptrdiff_t(take));
        endChunk();
        if (ended) break;
        speech.begin();
        // With 3 chunks planned this gives 1/3 and 2/3, then 3/4 and 4/5 if the audio runs on; 1.0
        // is kept for the end.
        if (progress) progress(std::min(0.99, double(chunksDone) / double(std::max(planned, chunksDone + 1))));
    }
    if (progress) progress(1.0);
    return words;
}

} // namespace tocka
