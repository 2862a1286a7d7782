#pragma once
// SpeechRecognizer over PocketSphinx (Debian's 5prealpha: libpocketsphinx3 with the US English
// model of "pocketsphinx-en-us"), as `pocketsphinx_continuous -infile` decodes: samples go in as
// they come, an utterance ends when the decoder's voice detector hears speech stop, and each
// ended utterance's words are taken with their frames (1/100 s, counted from the stream's
// start, both ends inclusive). Fillers ("<s>", "</s>", "<sil>", "[NOISE]" ...) are dropped and an
// alternative pronunciation's mark goes ("to(3)" is "to").
//
// The libraries are loaded when the first session opens, never at tocka's start (they pull in
// BLAS, LAPACK and the Fortran run time). Their log is switched off for the whole process:
// recognised text must never reach a log.
//
// A session is one decoder: about 120 MB with the English model, freed with the session.
//
// Passes: the command-line decoder's search (`all`) follows its first pass, which runs while the
// samples come in, with a second over the whole utterance when it ends (its "-fwdflat"). Where
// the words are wanted the moment the speaker stops (dictation), `firstOnly` leaves the second
// out: the words come a second pass's time sooner, for a little accuracy.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/ports/speech_recognizer.h"

namespace tocka {

class PocketsphinxRecognizer final : public SpeechRecognizer {
public:
    // The one language of Debian's model.
    static constexpr const char* kModelLanguage = "en-US";
    // The decoder's frames per second (its default "-frate").
    static constexpr int kFramesPerSecond = 100;

    enum class Passes { all, firstOnly };

    // `modelFolder` holds the acoustic model folder "en-us", "en-us.lm.bin" and
    // "cmudict-en-us.dict", as /usr/share/pocketsphinx/model/en-us does.
    explicit PocketsphinxRecognizer(std::filesystem::path modelFolder, Passes passes = Passes::all);

    std::vector<std::string> languages() const override;
    std::variant<std::unique_ptr<SpeechSession>, QString> open(const std::string& language) override;

    // A decoder's word as a plain word: none for fillers, the pronunciation mark removed.
    static std::optional<std::string> plainWord(std::string_view decoderWord);

private:
    std::filesystem::path modelFolder_;
    Passes passes_;
};

} // namespace tocka
