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
// A damaged model file can make the library end the whole process (it calls exit() on some
// read errors) or crash it (a truncated "mdef"). So before a model is loaded here it is loaded
// once in a child process; only files that load there, and whose dictionary knows common words,
// are loaded in this process. The answer is kept for as long as the files stay the same (same
// inode, size and modification time).
//
// Passes: the command-line decoder's search (`all`) follows its first pass, which runs while the
// samples come in, with a second over the whole utterance when it ends (its "-fwdflat"). Where
// the words are wanted the moment the speaker stops (dictation), `firstOnly` leaves the second
// out: the words come a second pass's time sooner, for a little accuracy.

#include <array>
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

    // What must be in a model folder: the acoustic model's files, the pronouncing dictionary
    // and the language model.
    static constexpr std::array<const char*, 9> kModelFiles = {
        "en-us/feat.params", "en-us/mdef",      "en-us/means",        "en-us/noisedict", "en-us/sendump",
        "en-us/transition_matrices", "en-us/variances", "cmudict-en-us.dict", "en-us.lm.bin"};
    // The longest a trial load in its own process may take before it counts as failed.
    static constexpr int kTrialDeadlineMs = 180'000;
    // A model is tried in a process of its own: tocka started again with this argument and the
    // model's folder, which loads it, writes the library's errors to its standard output and
    // ends with a code saying how it went (main() hands such a start to runModelTrial).
    static constexpr const char* kModelTrialArgument = "--speech-model-trial";
    [[noreturn]] static void runModelTrial(const char* folder);

    enum class Passes { all, firstOnly };

    // `modelFolder` holds the acoustic model folder "en-us", "en-us.lm.bin" and
    // "cmudict-en-us.dict", as /usr/share/pocketsphinx/model/en-us does.
    explicit PocketsphinxRecognizer(std::filesystem::path modelFolder, Passes passes = Passes::all);

    std::vector<std::string> languages() const override;
    std::variant<std::unique_ptr<SpeechSession>, QString> open(const std::string& language) override;

    // Why the model in `folder` cannot be used, from its trial load in a child process; none
    // when it loads. `inBackground`: never blocks; when the current files have not been tried
    // yet, a trial starts on a thread of its own and none is answered until it ended (ask
    // again). Otherwise the caller waits for the trial (a few seconds). Any thread.
    enum class Trial { inBackground, wait };
    static std::optional<QString> modelProblem(const std::filesystem::path& folder, Trial how);

    // A decoder's word as a plain word: none for fillers, the pronunciation mark removed.
    static std::optional<std::string> plainWord(std::string_view decoderWord);

private:
    std::filesystem::path modelFolder_;
    Passes passes_;
};

} // namespace tocka
