/*
 * Turns microphone sound into words while the user is still speaking, and keeps a loaded decoder
 * between prompts. The capture callback queues resampled blocks in `Shared`; a decoding thread
 * feeds them to the decoder and leaves the words so far there, where a main-thread timer picks
 * them up. After finish(), the decoder's final text or a timeout ends the session, whichever comes
 * first. The decoder cache guards its `State` with one lock and uses `loading` as a claim: whoever
 * sets it does the slow work with the lock released.
 */
#include "app/tools/voice_prompt/voice_session.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/voice/model_phones.h"

namespace tocka {

namespace {

QString voiceSessionJoined(const std::vector<SpeechWord>& words) {
    QString text;
    for (const SpeechWord& word : words) {
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += QString::fromStdString(word.text);
    }
    return text;
}

} // namespace

std::vector<std::int16_t> VoiceResampler::push(const float* interleaved, int frames) {
    static_assert(AudioCapture::kSampleRate == SpeechDecimator::kFactor * SpeechRecognizer::kSampleRate);
    mono_.clear();
    for (int i = 0; i < frames; ++i) {
        float left = interleaved[2 * i];
        float right = interleaved[2 * i + 1];
        // Done per channel before the average: 0.5 on the left and NaN on the right give 0.25, and
        // the NaN stays out of what the filter carries into later blocks.
        if (!std::isfinite(left)) left = 0;
        if (!std::isfinite(right)) right = 0;
        mono_.push_back((left + right) / 2);
    }
    filtered_.clear();
    decimator_.push(mono_.data(), mono_.size(), filtered_);
    std::vector<std::int16_t> out;
    out.reserve(filtered_.size());
    // Filtering can overshoot full scale, so the value is held to -1..1 before scaling: 1.2
    // becomes 32767 instead of overflowing, -1 becomes -32767 and 0.5 rounds to 16384.
    for (float sample : filtered_) out.push_back(std::int16_t(std::lround(std::clamp(double(sample), -1.0, 1.0) * 32767)));
    return out;
}

VoiceDecoderCache::VoiceDecoderCache(SpeechRecognizer& recognizer, std::string language, PhoneticSpeller* speller)
    : recognizer_(recognizer), language_(std::move(language)) {
    state_->speller = speller;
}

// A running load uses the recogniser through a reference, and destroying a joinable std::thread
// ends the program, so the load is waited out however long it takes.
VoiceDecoderCache::~VoiceDecoderCache() {
    if (loader_.joinable()) loader_.join();
}

void VoiceDecoderCache::setLanguage(std::string language) {
    std::lock_guard guard(state_->lock);
    language_ = std::move(language);
}

// Entered with `loading` set and the lock free, so loaded() and setVocabulary() need not wait for
// the model to open. After a failure `decoder` is still empty, and a later preload() or get()
// tries again.
void VoiceDecoderCache::load(SpeechRecognizer& recognizer, const std::string& language,
                             const std::shared_ptr<State>& state) {
    std::variant<std::unique_ptr<SpeechSession>, QString> opened = recognizer.open(language);
    std::unique_lock guard(state->lock);
    if (auto* session = std::get_if<std::unique_ptr<SpeechSession>>(&opened)) {
        state->decoder = std::move(*session);
        state->error.clear();
        state->vocabularyAdded = false; // a fresh dictionary
    } else {
        state->error = std::get<QString>(opened);
    }
    // Needed after a failure too, since this is what clears `loading` and wakes the threads
    // waiting in get().
    addPendingVocabulary(state, guard);
}

void VoiceDecoderCache::addPendingVocabulary(const std::shared_ptr<State>& state, std::unique_lock<std::mutex>& guard) {
    bool checked = false;
    while (state->decoder && !state->vocabularyAdded) {
        const std::vector<std::string> terms = state->vocabulary;
        // Set before the lock is let go: a setVocabulary() during the addition puts it back to
        // false, and the loop goes round again with the newer terms. Set afterwards, it would hide
        // that change.
        state->vocabularyAdded = true;
        // This second reference keeps the use count above one while the lock is free, so release()
        // leaves the decoder alone.
        const std::shared_ptr<SpeechSession> decoder = state->decoder;
        PhoneticSpeller* speller = state->speller;
        guard.unlock();
        std::vector<std::string> notAdded = addVocabulary(*decoder, speller, terms);
        std::string spellerProblem = !notAdded.empty() && speller ? speller->problem() : std::string();
        guard.lock();
        state->notAdded = std::move(notAdded);
        state->spellerProblem = std::move(spellerProblem);
        checked = true;
    }
    state->loading = false;
    state->done.notify_all();
    // The lock is still held here, so the callback must not call termsNotAdded() or another
    // locking method itself; it has to pass the news on.
    if (checked && state->checked) state->checked();
}

std::vector<std::string> VoiceDecoderCache::addVocabulary(SpeechSession& decoder, PhoneticSpeller* speller,
                                                          const std::vector<std::string>& terms) {
    std::vector<std::pair<std::string, std::string>> spelt;
    std::set<std::string> queued;
    for (const std::string& term : terms) {
        for (const std::string& word : VoicePrompt::vocabularyWords(term).words) {
            if (queued.count(word) || decoder.knowsWord(word)) continue;
            const std::optional<std::string> spelling = speller ? speller->spell(word) : std::nullopt;
            const std::optional<std::string> phones = spelling ? VoicePrompt::modelPhones(*spelling) : std::nullopt;
            if (!phones) continue;
            spelt.emplace_back(word, *phones);
            queued.insert(word);
        }
    }
    if (!spelt.empty()) decoder.addWords(spelt);
    std::vector<std::string> notAdded;
    // The decoder is asked again, so a word that addWords() did not take counts as missing. Of a
    // two-word term with one word unknown, the whole term is returned. all_of is true for an empty
    // list, so a term that gave no words is judged by `complete` alone.
    for (const std::string& term : terms) {
        const VoicePrompt::VocabularyWords words = VoicePrompt::vocabularyWords(term);
        const bool known = std::all_of(words.words.begin(), words.words.end(),
                                       [&](const std::string& word) { return decoder.knowsWord(word); });
        if (!words.complete || !known) notAdded.push_back(term);
    }
    return notAdded;
}

void VoiceDecoderCache::setVocabulary(std::vector<std::string> terms) {
    {
        std::lock_guard guard(state_->lock);
        if (terms == state_->vocabulary) return;
        state_->vocabulary = std::move(terms);
        state_->vocabularyAdded = false;
        // Without a decoder the words go in after the load; while a prompt holds it or a load or
        // an addition is under way, before it is next handed out.
        if (!state_->decoder || state_->loading || state_->decoder.use_count() > 1) return;
        state_->loading = true;
    }
    if (loader_.joinable()) loader_.join(); // an earlier load or addition, over
    loader_ = std::thread([state = state_] {
        std::unique_lock guard(state->lock);
        addPendingVocabulary(state, guard);
    });
}

std::vector<std::string> VoiceDecoderCache::termsNotAdded() const {
    std::lock_guard guard(state_->lock);
    return state_->notAdded;
}

std::string VoiceDecoderCache::spellerProblem() const {
    std::lock_guard guard(state_->lock);
    return state_->spellerProblem;
}

void VoiceDecoderCache::setOnVocabularyChecked(std::function<void()> callback) {
    std::lock_guard guard(state_->lock);
    state_->checked = std::move(callback);
}

void VoiceDecoderCache::preload() {
    std::string language;
    {
        std::lock_guard guard(state_->lock);
        if (state_->decoder || state_->loading) return;
        state_->loading = true;
        language = language_;
    }
    if (loader_.joinable()) loader_.join(); // an earlier load, long over
    loader_ = std::thread([&recognizer = recognizer_, language, state = state_] { load(recognizer, language, state); });
}

std::variant<std::shared_ptr<SpeechSession>, QString> VoiceDecoderCache::get() {
    std::unique_lock guard(state_->lock);
    if (!state_->decoder && !state_->loading) {
        state_->loading = true;
        const std::string language = language_;
        guard.unlock();
        load(recognizer_, language, state_);
        guard.lock();
    }
    state_->done.wait(guard, [&] { return !state_->loading; });
    // True, for example, when the terms changed while an earlier prompt held the decoder, as
    // setVocabulary() then only clears the flag.
    if (state_->decoder && !state_->vocabularyAdded) {
        state_->loading = true;
        addPendingVocabulary(state_, guard);
    }
    // Copying the pointer under the lock raises the use count, which is how release() and
    // setVocabulary() see that a prompt has the decoder.
    if (state_->decoder) return state_->decoder;
    return state_->error.isEmpty() ? QStringLiteral("The speech model could not be loaded.") : state_->error;
}

void VoiceDecoderCache::release() {
    std::lock_guard guard(state_->lock);
    if (!state_->decoder || state_->decoder.use_count() != 1) return;
    state_->decoder.reset();
    // The model's tables were many small allocations; without this the freed pages mostly stay
    // with the process.
    malloc_trim(0);
}

bool VoiceDecoderCache::loaded() const {
    std::lock_guard guard(state_->lock);
    return bool(state_->decoder);
}

VoiceSession::VoiceSession(AudioCapture& audio, DecoderSource decoder, QObject* parent)
    : QObject(parent), audio_(audio), decoderSource_(std::move(decoder)) {
    partialTimer_.setInterval(kPartialMs);
    connect(&partialTimer_, &QTimer::timeout, this, [this] { pollPartial(); });
}

VoiceSession::~VoiceSession() {
    // Wakes the decoding thread and makes it return, so the join waits only for the step in hand,
    // which may be a model load. The thread posts to `this` and must be gone before the members
    // are.
    cancel();
    if (decoder_.joinable()) decoder_.join();
}

std::optional<QString> VoiceSession::start() {
    auto resampler = std::make_shared<VoiceResampler>();
    std::shared_ptr<Shared> shared = shared_;
    AudioCapture::StartResult started =
        audio_.start(AudioCaptureSource::microphone, [shared, resampler](const AudioBlockView& block) {
            std::vector<std::int16_t> samples = resampler->push(block.samples, block.frames);
            if (samples.empty()) return;
            std::lock_guard guard(shared->lock);
            if (shared->ended || shared->cancelled) return;
            shared->blocks.push_back(std::move(samples));
            shared->wake.notify_all();
        });
    if (!started.stream) return started.error.isEmpty() ? QStringLiteral("The microphone could not be opened.") : started.error;
    stream_ = std::move(started.stream);
    decoder_ = std::thread([this, shared, source = decoderSource_] { decode(shared, source); });
    partialTimer_.start();
    return std::nullopt;
}

void VoiceSession::decode(std::shared_ptr<Shared> shared, DecoderSource source) {
    std::variant<std::shared_ptr<SpeechSession>, QString> got = source();
    std::shared_ptr<SpeechSession> decoder;
    QString error;
    if (auto* loaded = std::get_if<std::shared_ptr<SpeechSession>>(&got)) decoder = *loaded;
    else error = std::get<QString>(got);
    if (decoder) decoder->begin();
    // The words so far are worked out every kPartialMs of sound, not after every block: each is a
    // search back through the whole utterance, and a hundred a second keep a busy machine's
    // decoder from keeping up with the voice.
    constexpr std::size_t partialSamples = std::size_t(SpeechRecognizer::kSampleRate) * kPartialMs / 1000;
    std::size_t sincePartial = 0;
    for (;;) {
        std::vector<std::int16_t> block;
        {
            std::unique_lock guard(shared->lock);
            shared->wake.wait(guard, [&] { return shared->cancelled || shared->ended || !shared->blocks.empty(); });
            // Checked before the queue: a cancelled session drops the blocks left and posts no
            // result, while an ended one reads them to the last.
            if (shared->cancelled) return;
            if (shared->blocks.empty()) break; // ended, all heard
            block = std::move(shared->blocks.front());
            shared->blocks.pop_front();
        }
        // Without a decoder the queue is still emptied until the end, so the error goes out with
        // an empty text along the same path as a result.
        if (!decoder) continue;
        decoder->feed(block.data(), block.size());
        sincePartial += block.size();
        // At 16000 samples a second and 200 ms the threshold is 3200 samples; the block that
        // reaches it starts the count again from zero.
        if (sincePartial < partialSamples) continue;
        sincePartial = 0;
        const QString soFar = voiceSessionJoined(decoder->partial());
        std::lock_guard guard(shared->lock);
        shared->soFar = soFar;
    }
    const QString text = decoder ? voiceSessionJoined(decoder->end()) : QString();
    // Queued to the session's thread, because completion_, latest_ and decoderError_ are used
    // there without a lock. The error is set first so that the completion can read it.
    QMetaObject::invokeMethod(
        this,
        [this, text, error] {
            if (!error.isEmpty()) decoderError_ = error;
            deliver(text);
        },
        Qt::QueuedConnection);
}

void VoiceSession::pollPartial() {
    QString soFar;
    {
        std::lock_guard guard(shared_->lock);
        soFar = shared_->soFar;
    }
    if (soFar == latest_) return;
    latest_ = soFar;
    if (onPartial) onPartial(latest_);
}

void VoiceSession::stopCapture() {
    partialTimer_.stop();
    if (stream_) {
        stream_->stop();
        stream_.reset();
    }
}

void VoiceSession::finish(std::function<void(const QString&)> completion) {
    completion_ = std::move(completion);
    pollPartial();
    // The capture stops before the end is marked: the callback throws away blocks that come after
    // `ended`, and the last sounds spoken could be lost.
    stopCapture();
    {
        std::lock_guard guard(shared_->lock);
        shared_->ended = true;
        shared_->wake.notify_all();
    }
    if (!decoder_.joinable()) { // never started: nothing heard
        QTimer::singleShot(0, this, [this] { deliver(latest_); });
        return;
    }
    // Races the decoder's own result; whichever calls deliver() first takes completion_, and the
    // other finds it empty.
    QTimer::singleShot(kFinishWaitMs, this, [this] { deliver(latest_); });
}

void VoiceSession::deliver(const QString& text) {
    if (!completion_) return;
    // Taken out before the call, so the member is already empty if the completion calls back into
    // the session.
    std::function<void(const QString&)> completion = std::exchange(completion_, nullptr);
    {
        std::lock_guard guard(shared_->lock);
        shared_->cancelled = true; // a decoder still at work stops at its next block
        shared_->wake.notify_all();
    }
    // The final words when the decoder gave any, else the words so far.
    completion(text.isEmpty() ? latest_ : text);
}

void VoiceSession::cancel() {
    completion_ = nullptr;
    stopCapture();
    std::lock_guard guard(shared_->lock);
    shared_->cancelled = true;
    shared_->wake.notify_all();
}

} // namespace tocka
