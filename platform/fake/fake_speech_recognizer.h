#pragma once
// SpeechRecognizer for tests and headless runs: hears nothing, answers from a script. Each
// stream (each SpeechSession::begin) takes the next scripted list of words and gives it back at
// its end (partial() gives those whose end time was fed already); once the script is used up, streams give no words. It records what it was fed.
// Safe to drive from a worker thread while a test reads it.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include "platform/ports/speech_recognizer.h"

namespace tocka {

class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    FakeSpeechRecognizer();

    std::vector<std::string> languages() const override;
    std::variant<std::unique_ptr<SpeechSession>, QString> open(const std::string& language) override;

    void setLanguages(std::vector<std::string> languages);
    // open() fails with this reason from now on; none: it succeeds again.
    void setOpenError(std::optional<QString> error);
    // The words of the next streams, one list per stream, in order.
    void script(std::vector<std::vector<SpeechWord>> streams);
    // The words sessions know (addWords adds to them); none: every word is known, none can be added.
    void setDictionary(std::optional<std::set<std::string>> words);
    // Called (on the feeding thread) after every feed, with the samples fed so far in the stream.
    void onFeed(std::function<void(std::size_t)> callback);

    // How many sessions were opened, and how many are open now.
    int opened() const;
    int openNow() const;
    // The languages sessions were opened for, in order.
    std::vector<std::string> openedLanguages() const;
    // The samples each ended stream was fed, in order of the streams.
    std::vector<std::size_t> streamSamples() const;
    // Every sample fed to every stream, in order (for checks of the audio itself).
    std::vector<std::int16_t> allSamples() const;

private:
    class Session;
    mutable std::mutex mutex_;
    std::vector<std::string> languages_{"en-US"};
    std::optional<QString> openError_;
    std::deque<std::vector<SpeechWord>> script_;
    std::optional<std::set<std::string>> dictionary_;
    std::function<void(std::size_t)> onFeed_;
    int opened_ = 0;
    int openNow_ = 0;
    std::vector<std::string> openedLanguages_;
    std::vector<std::size_t> streamSamples_;
    std::vector<std::int16_t> allSamples_;
};

} // namespace tocka
