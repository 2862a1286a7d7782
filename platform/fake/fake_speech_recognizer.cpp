/*
 * Plays back scripted word lists through sessions that share the recognizer's state. open() makes
 * a session, begin() takes the next list, feed() advances the count of samples heard, partial()
 * compares that count with the word times, and end() hands over the whole list. Sessions lock the
 * recognizer's mutex and hold a plain reference to it, so it must outlive them.
 */
#include "platform/fake/fake_speech_recognizer.h"

namespace tocka {

class FakeSpeechRecognizer::Session final : public SpeechSession {
public:
    explicit Session(FakeSpeechRecognizer& owner) : owner_(owner) {}
    ~Session() override {
        std::lock_guard lock(owner_.mutex_);
        --owner_.openNow_;
    }

    void begin() override {
        std::lock_guard lock(owner_.mutex_);
        fed_ = 0;
        words_.clear();
        if (!owner_.script_.empty()) {
            words_ = std::move(owner_.script_.front());
            owner_.script_.pop_front();
        }
    }

    void feed(const std::int16_t* samples, std::size_t count) override {
        std::function<void(std::size_t)> callback;
        {
            std::lock_guard lock(owner_.mutex_);
            fed_ += count;
            owner_.allSamples_.insert(owner_.allSamples_.end(), samples, samples + count);
            // Copied here and called after the lock is gone, so the callback can call the
            // recognizer's own getters without deadlock.
            callback = owner_.onFeed_;
        }
        if (callback) callback(fed_);
    }

    // The scripted words whose end was fed already.
    std::vector<SpeechWord> partial() override {
        std::lock_guard lock(owner_.mutex_);
        const double heard = double(fed_) / SpeechRecognizer::kSampleRate;
        std::vector<SpeechWord> words;
        // The small margin absorbs rounding: in doubles 0.1 + 0.2 comes out just above 0.3, so a
        // word with that start and duration could be missed when exactly 0.3 seconds were fed.
        for (const SpeechWord& word : words_)
            if (word.start + word.duration <= heard + 1e-9) words.push_back(word);
        return words;
    }

    bool knowsWord(const std::string& word) override {
        std::lock_guard lock(owner_.mutex_);
        return !owner_.dictionary_ || owner_.dictionary_->count(word);
    }

    std::vector<std::string> addWords(const std::vector<std::pair<std::string, std::string>>& words) override {
        std::lock_guard lock(owner_.mutex_);
        if (!owner_.dictionary_) return SpeechSession::addWords(words);
        // Only the first string of each pair is kept. The set belongs to the recognizer, so its
        // other sessions know the word too.
        for (const auto& entry : words) owner_.dictionary_->insert(entry.first);
        return {};
    }

    std::vector<SpeechWord> end() override {
        std::lock_guard lock(owner_.mutex_);
        owner_.streamSamples_.push_back(fed_);
        // All the words are given, however little was fed. The move empties words_, so partial()
        // finds none until the next begin().
        return std::move(words_);
    }

private:
    FakeSpeechRecognizer& owner_;
    std::size_t fed_ = 0;
    std::vector<SpeechWord> words_;
};

FakeSpeechRecognizer::FakeSpeechRecognizer() = default;

std::vector<std::string> FakeSpeechRecognizer::languages() const {
    std::lock_guard lock(mutex_);
    return languages_;
}

std::variant<std::unique_ptr<SpeechSession>, QString> FakeSpeechRecognizer::open(const std::string& language) {
    std::lock_guard lock(mutex_);
    if (openError_) return *openError_;
    ++opened_;
    ++openNow_;
    openedLanguages_.push_back(language);
    // Built while the mutex is held; the Session constructor must not lock it, as std::mutex is
    // not recursive.
    return std::unique_ptr<SpeechSession>(new Session(*this));
}

void FakeSpeechRecognizer::setLanguages(std::vector<std::string> languages) {
    std::lock_guard lock(mutex_);
    languages_ = std::move(languages);
}

void FakeSpeechRecognizer::setOpenError(std::optional<QString> error) {
    std::lock_guard lock(mutex_);
    openError_ = std::move(error);
}

void FakeSpeechRecognizer::script(std::vector<std::vector<SpeechWord>> streams) {
    std::lock_guard lock(mutex_);
    // Replaces whatever is left of an earlier script; a stream already begun keeps the words it
    // took.
    script_.assign(std::make_move_iterator(streams.begin()), std::make_move_iterator(streams.end()));
}

void FakeSpeechRecognizer::setDictionary(std::optional<std::set<std::string>> words) {
    std::lock_guard lock(mutex_);
    dictionary_ = std::move(words);
}

void FakeSpeechRecognizer::onFeed(std::function<void(std::size_t)> callback) {
    std::lock_guard lock(mutex_);
    onFeed_ = std::move(callback);
}

int FakeSpeechRecognizer::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

int FakeSpeechRecognizer::openNow() const {
    std::lock_guard lock(mutex_);
    return openNow_;
}

std::vector<std::string> FakeSpeechRecognizer::openedLanguages() const {
    std::lock_guard lock(mutex_);
    return openedLanguages_;
}

std::vector<std::size_t> FakeSpeechRecognizer::streamSamples() const {
    std::lock_guard lock(mutex_);
    return streamSamples_;
}

std::vector<std::int16_t> FakeSpeechRecognizer::allSamples() const {
    std::lock_guard lock(mutex_);
    return allSamples_;
}

} // namespace tocka
