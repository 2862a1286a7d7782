#pragma once
// Speech to words on this computer. A recogniser takes 16 kHz mono 16-bit samples and gives the
// words it heard, each with its time; no sample and no word ever leaves the machine.
//
// A SpeechRecognizer only tells which languages it has a model for and opens sessions; the work
// happens in a SpeechSession, which holds one loaded model (large: the English model takes
// about 120 MB while open) and is meant to be freed as soon as its job is done. Sessions are
// independent of each other; one session is used by one thread at a time.
//
// Words are lowercase and unpunctuated as the model spells them; silences, breaths and noises
// are never words. Times are seconds from the start of the current stream (SpeechSession::begin).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QString>

namespace tocka {

struct SpeechWord {
    std::string text; // UTF-8, no surrounding spaces
    double start = 0;    // seconds from the start of the stream
    double duration = 0; // seconds, never negative

    bool operator==(const SpeechWord&) const = default;
};

class SpeechSession {
public:
    virtual ~SpeechSession() = default;

    // Starts a new stream: times count from 0 again and nothing fed before is heard any more.
    virtual void begin() = 0;
    // Hears `count` samples (16 kHz, mono) following the ones fed before. Cheap enough to be
    // called with blocks of a tenth of a second.
    virtual void feed(const std::int16_t* samples, std::size_t count) = 0;
    // The words heard so far in this stream: those of the utterances already ended, then the
    // current guess for the one under way (whose words may still change and may carry no times).
    // For showing words while the user still speaks; cheap enough to ask after every feed.
    virtual std::vector<SpeechWord> partial() = 0;
    // Ends the stream and gives every word heard since begin(), in the order spoken.
    virtual std::vector<SpeechWord> end() = 0;

    // The model's dictionary. Whether it holds `word` (as written, or in lower case); a session
    // without a dictionary of its own knows every word.
    virtual bool knowsWord(const std::string& word) {
        (void)word;
        return true;
    }
    // Adds words with their pronunciations in the model's phones ("HH AH L OW"), so that they can
    // be heard from the next begin() on; gives the words that could not be added (all of them
    // when the model takes no new words). Not while a stream is under way.
    virtual std::vector<std::string> addWords(const std::vector<std::pair<std::string, std::string>>& words) {
        std::vector<std::string> refused;
        for (const auto& entry : words) refused.push_back(entry.first);
        return refused;
    }
};

class SpeechRecognizer {
public:
    static constexpr int kSampleRate = 16000;

    virtual ~SpeechRecognizer() = default;

    // The languages a model is installed for, as BCP 47 tags ("en-US"); empty when none. Quick
    // (looks at files only); any thread.
    virtual std::vector<std::string> languages() const = 0;

    // A session for `language`, one of languages(). Loads the model: takes about a second. The
    // reason in plain words when it cannot be opened. Any thread.
    virtual std::variant<std::unique_ptr<SpeechSession>, QString> open(const std::string& language) = 0;
};

} // namespace tocka
