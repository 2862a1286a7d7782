#pragma once
// One prompt's recognition: the microphone, taken down to 16 kHz mono as it arrives, decoded on a
// thread of its own while the user speaks. The words so far are told `kPartialMs` apart; finish()
// ends the audio and delivers the final words once: when the decoder has them, or `kFinishWaitMs`
// after finish() with the latest words so far. Nothing heard is stored anywhere.
//
// The decoder comes from `decoder`, asked on the decoding thread: it may still be loading, and
// the audio that arrives meanwhile waits for it, so a press records at once.
//
// Main thread, except the capture and the decoding.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/voice/speech_decimator.h"
#include "platform/ports/audio_capture.h"
#include "platform/ports/phonetic_speller.h"
#include "platform/ports/speech_recognizer.h"

namespace tocka {

// Stereo float at the capture rate to mono 16-bit at the recogniser's: the channels are averaged
// (broken samples count as silence), low-pass filtered and taken down to a third
// (SpeechDecimator), and held in range. Keeps what the filter needs for the next block.
class VoiceResampler {
public:
    std::vector<std::int16_t> push(const float* interleaved, int frames);

private:
    SpeechDecimator decimator_;
    std::vector<float> mono_;
    std::vector<float> filtered_;
};

// The loaded decoder, kept between prompts: loaded off the main thread when voice prompt is
// switched on (preload), handed to each prompt's decoding thread (get, which waits for a load
// under way or loads), and freed after `kIdleMs` without a prompt (release when idle). Thread-safe.
//
// The user's vocabulary goes into the decoder's dictionary: words it lacks are spelt by `speller`
// (none: nothing is added) and added after a load, or before the decoder is next handed out when
// the vocabulary changed; while the decoder is loaded and idle, a change is added at once, off the
// main thread.
class VoiceDecoderCache {
public:
    static constexpr int kIdleMs = 10 * 60 * 1000;

    VoiceDecoderCache(SpeechRecognizer& recognizer, std::string language, PhoneticSpeller* speller = nullptr);
    ~VoiceDecoderCache();
    VoiceDecoderCache(const VoiceDecoderCache&) = delete;
    VoiceDecoderCache& operator=(const VoiceDecoderCache&) = delete;

    // Main thread.
    void preload();
    std::variant<std::shared_ptr<SpeechSession>, QString> get();
    // Frees the decoder unless a prompt holds it.
    void release();
    bool loaded() const;
    void setLanguage(std::string language);
    // The vocabulary terms (as parsed from the settings).
    void setVocabulary(std::vector<std::string> terms);
    // The terms of the vocabulary last added whose words are not all in the dictionary, in order.
    std::vector<std::string> termsNotAdded() const;
    // Why the speller could spell nothing, when terms were not added; empty otherwise.
    std::string spellerProblem() const;
    // Called (on the adding thread) each time the terms not added were worked out anew.
    void setOnVocabularyChecked(std::function<void()> callback);

    // Adds the words of `terms` the decoder lacks; gives the terms not all of whose words it knows
    // afterwards.
    static std::vector<std::string> addVocabulary(SpeechSession& decoder, PhoneticSpeller* speller,
                                                  const std::vector<std::string>& terms);

private:
    struct State {
        std::mutex lock;
        std::condition_variable done;
        bool loading = false;
        std::shared_ptr<SpeechSession> decoder;
        QString error;
        std::vector<std::string> vocabulary;
        bool vocabularyAdded = true; // the decoder (when there is one) holds `vocabulary`
        std::vector<std::string> notAdded;
        std::string spellerProblem;
        PhoneticSpeller* speller = nullptr;
        std::function<void()> checked;
    };
    static void load(SpeechRecognizer& recognizer, const std::string& language, const std::shared_ptr<State>& state);
    // With `loading` set by the caller: adds the pending vocabulary to the decoder; clears `loading`.
    static void addPendingVocabulary(const std::shared_ptr<State>& state, std::unique_lock<std::mutex>& guard);

    SpeechRecognizer& recognizer_;
    std::string language_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread loader_;
};

class VoiceSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kPartialMs = 200;
    static constexpr int kFinishWaitMs = 2500;

    using DecoderSource = std::function<std::variant<std::shared_ptr<SpeechSession>, QString>()>;

    VoiceSession(AudioCapture& audio, DecoderSource decoder, QObject* parent = nullptr);
    ~VoiceSession() override;

    // Starts the microphone; its reason when it cannot.
    std::optional<QString> start();
    // Ends the audio; `completion` gets the final text once (replacing an earlier completion).
    void finish(std::function<void(const QString&)> completion);
    // Ends everything; nothing is delivered.
    void cancel();

    // Told every new text so far (the whole of it).
    std::function<void(const QString&)> onPartial;
    const QString& latest() const { return latest_; }
    // Why the decoder could not be had, once known (the words are then empty).
    const QString& decoderError() const { return decoderError_; }

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::vector<std::int16_t>> blocks;
        bool ended = false;
        bool cancelled = false;
        QString soFar;
    };
    void decode(std::shared_ptr<Shared> shared, DecoderSource decoder);
    void pollPartial();
    void deliver(const QString& text);
    void stopCapture();

    AudioCapture& audio_;
    DecoderSource decoderSource_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::unique_ptr<AudioCaptureStream> stream_;
    std::thread decoder_;
    QTimer partialTimer_;
    QString latest_;
    QString decoderError_;
    std::function<void(const QString&)> completion_;
};

} // namespace tocka
