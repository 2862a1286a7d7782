#include "platform/linux/pocketsphinx_recognizer.h"

#include <dlfcn.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <mutex>

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <pocketsphinx.h>

namespace tocka {

namespace {

// The few functions of libsphinxbase and libpocketsphinx used here, found once at run time.
struct SphinxLibrary {
#define TOCKA_SPHINX_FUNCTIONS(X)                                                                               \
    X(err_set_logfp) X(cmd_ln_init) X(cmd_ln_free_r) X(ps_args) X(ps_init) X(ps_free) X(ps_start_stream)         \
    X(ps_start_utt) X(ps_process_raw) X(ps_end_utt) X(ps_get_in_speech) X(ps_seg_iter) X(ps_seg_next)           \
    X(ps_seg_word) X(ps_seg_frames) X(ps_seg_free) X(ps_get_hyp) X(ps_lookup_word) X(ps_add_word) X(ckd_free)
#define TOCKA_SPHINX_MEMBER(name) decltype(&::name) name = nullptr;
    TOCKA_SPHINX_FUNCTIONS(TOCKA_SPHINX_MEMBER)
#undef TOCKA_SPHINX_MEMBER

    QString error; // empty when every function was found

    static const SphinxLibrary& shared() {
        static const SphinxLibrary library = load();
        return library;
    }

private:
    static SphinxLibrary load() {
        SphinxLibrary library;
        // Debian 12's sonames; kept open for the life of the process.
        const std::array<const char*, 2> names = {"libsphinxbase.so.3", "libpocketsphinx.so.3"};
        std::array<void*, 2> handles{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            handles[i] = dlopen(names[i], RTLD_NOW | RTLD_GLOBAL);
            if (!handles[i]) {
                library.error = QStringLiteral("PocketSphinx could not be loaded (%1). Install the package "
                                               "\"libpocketsphinx3\".")
                                    .arg(QString::fromLocal8Bit(names[i]));
                return library;
            }
        }
        auto find = [&](const char* name) -> void* {
            for (void* handle : handles)
                if (void* symbol = dlsym(handle, name)) return symbol;
            if (library.error.isEmpty())
                library.error = QStringLiteral("PocketSphinx lacks %1.").arg(QString::fromLatin1(name));
            return nullptr;
        };
#define TOCKA_SPHINX_FIND(name) library.name = reinterpret_cast<decltype(library.name)>(find(#name));
        TOCKA_SPHINX_FUNCTIONS(TOCKA_SPHINX_FIND)
#undef TOCKA_SPHINX_FIND
        // Its log would carry every recognised word; it goes nowhere, for the whole process.
        if (library.error.isEmpty()) library.err_set_logfp(nullptr);
        return library;
    }
};

// While it lives, this thread reads and writes numbers the C way: the model's settings ("6.5")
// are parsed with the C library, which would read them in the user's locale otherwise ("6,5"
// in German) and get them wrong.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread() : c_(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_) previous_ = uselocale(c_);
    }
    ~CNumbersOnThisThread() {
        if (!c_) return;
        uselocale(previous_);
        freelocale(c_);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t c_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

class PocketsphinxSession final : public SpeechSession {
public:
    PocketsphinxSession(const SphinxLibrary& library, cmd_ln_t* config, ps_decoder_t* decoder)
        : lib_(library), config_(config), decoder_(decoder) {}
    ~PocketsphinxSession() override {
        if (inUtterance_) lib_.ps_end_utt(decoder_);
        lib_.ps_free(decoder_);
        lib_.cmd_ln_free_r(config_);
    }

    void begin() override {
        if (inUtterance_) lib_.ps_end_utt(decoder_);
        words_.clear();
        filled_ = 0;
        lib_.ps_start_stream(decoder_);
        lib_.ps_start_utt(decoder_);
        inUtterance_ = true;
        heardSpeech_ = false;
    }

    void feed(const std::int16_t* samples, std::size_t count) override {
        if (!inUtterance_) begin();
        while (count > 0) {
            const std::size_t n = std::min(count, kBlock - filled_);
            std::copy(samples, samples + n, block_.begin() + std::ptrdiff_t(filled_));
            filled_ += n;
            samples += n;
            count -= n;
            if (filled_ == kBlock) processBlock();
        }
    }

    std::vector<SpeechWord> partial() override {
        std::vector<SpeechWord> words = words_;
        if (!inUtterance_ || !heardSpeech_) return words;
        int32 score = 0;
        const char* hyp = lib_.ps_get_hyp(decoder_, &score);
        const std::string_view text = hyp ? std::string_view(hyp) : std::string_view();
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t space = std::min(text.find(' ', at), text.size());
            if (space > at) {
                std::optional<std::string> word = PocketsphinxRecognizer::plainWord(text.substr(at, space - at));
                if (word) words.push_back({std::move(*word), 0.0, 0.0});
            }
            at = space + 1;
        }
        return words;
    }

    std::vector<SpeechWord> end() override {
        if (!inUtterance_) return {};
        if (filled_ > 0) processBlock();
        lib_.ps_end_utt(decoder_);
        inUtterance_ = false;
        if (heardSpeech_) takeWords();
        heardSpeech_ = false;
        return std::move(words_);
    }

    bool knowsWord(const std::string& word) override {
        if (lookUp(word)) return true;
        std::string lower = word;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        return lower != word && lookUp(lower);
    }

    std::vector<std::string> addWords(const std::vector<std::pair<std::string, std::string>>& words) override {
        std::vector<std::string> refused;
        if (inUtterance_) {
            lib_.ps_end_utt(decoder_);
            inUtterance_ = false;
        }
        // The search learns the new words when the last one goes in (each update rebuilds it).
        for (std::size_t i = 0; i < words.size(); ++i) {
            const bool last = i + 1 == words.size();
            if (lib_.ps_add_word(decoder_, words[i].first.c_str(), words[i].second.c_str(), last ? TRUE : FALSE) < 0)
                refused.push_back(words[i].first);
        }
        // The last one refused: the search was not rebuilt, so none of this batch can be heard.
        if (!words.empty() && !refused.empty() && refused.back() == words.back().first) {
            refused.clear();
            for (const auto& entry : words) refused.push_back(entry.first);
        }
        return refused;
    }

private:
    bool lookUp(const std::string& word) {
        char* phones = lib_.ps_lookup_word(decoder_, word.c_str());
        if (!phones) return false;
        lib_.ckd_free(phones);
        return true;
    }

    // The voice detector answers once per call, so the samples go in blocks of the size the
    // command-line decoder reads from a file, however they were fed: the same samples end the
    // same utterances.
    static constexpr std::size_t kBlock = 2048;

    void processBlock() {
        lib_.ps_process_raw(decoder_, block_.data(), filled_, FALSE, FALSE);
        filled_ = 0;
        const bool inSpeech = lib_.ps_get_in_speech(decoder_) != 0;
        if (inSpeech) heardSpeech_ = true;
        if (!inSpeech && heardSpeech_) {
            lib_.ps_end_utt(decoder_);
            takeWords();
            lib_.ps_start_utt(decoder_);
            heardSpeech_ = false;
        }
    }

    void takeWords() {
        for (ps_seg_t* seg = lib_.ps_seg_iter(decoder_); seg; seg = lib_.ps_seg_next(seg)) {
            const char* word = lib_.ps_seg_word(seg);
            std::optional<std::string> text = PocketsphinxRecognizer::plainWord(word ? word : "");
            if (!text) continue;
            int first = 0;
            int last = 0;
            lib_.ps_seg_frames(seg, &first, &last);
            const double start = double(first) / PocketsphinxRecognizer::kFramesPerSecond;
            const double end = double(last + 1) / PocketsphinxRecognizer::kFramesPerSecond;
            words_.push_back({std::move(*text), start, end > start ? end - start : 0.0});
        }
    }

    const SphinxLibrary& lib_;
    cmd_ln_t* config_;
    ps_decoder_t* decoder_;
    bool inUtterance_ = false;
    bool heardSpeech_ = false;
    std::array<std::int16_t, kBlock> block_{};
    std::size_t filled_ = 0;
    std::vector<SpeechWord> words_;
};

} // namespace

PocketsphinxRecognizer::PocketsphinxRecognizer(std::filesystem::path modelFolder, Passes passes)
    : modelFolder_(std::move(modelFolder)), passes_(passes) {}

std::vector<std::string> PocketsphinxRecognizer::languages() const {
    std::error_code ec;
    if (std::filesystem::is_directory(modelFolder_ / "en-us", ec) &&
        std::filesystem::is_regular_file(modelFolder_ / "en-us.lm.bin", ec) &&
        std::filesystem::is_regular_file(modelFolder_ / "cmudict-en-us.dict", ec))
        return {kModelLanguage};
    return {};
}

std::variant<std::unique_ptr<SpeechSession>, QString> PocketsphinxRecognizer::open(const std::string& language) {
    if (language != kModelLanguage)
        return QStringLiteral("There is no speech model for \"%1\" on this computer.").arg(QString::fromStdString(language));
    if (languages().empty())
        return QStringLiteral("The English speech model is not installed. Install the package \"pocketsphinx-en-us\".");
    const SphinxLibrary& lib = SphinxLibrary::shared();
    if (!lib.error.isEmpty()) return lib.error;

    const std::string hmm = (modelFolder_ / "en-us").string();
    const std::string lm = (modelFolder_ / "en-us.lm.bin").string();
    const std::string dict = (modelFolder_ / "cmudict-en-us.dict").string();
    // Loading a model reads and checks a few files; one at a time keeps the memory peak of two
    // jobs (captions and dictation) from adding up while both load.
    static std::mutex loading;
    std::lock_guard lock(loading);
    const CNumbersOnThisThread numbers;
    const char* secondPass = passes_ == Passes::all ? "yes" : "no";
    cmd_ln_t* config = lib.cmd_ln_init(nullptr, lib.ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                       dict.c_str(), "-fwdflat", secondPass, "-logfn", "/dev/null",
                                       static_cast<const char*>(nullptr));
    if (!config) return QStringLiteral("The speech model could not be set up.");
    ps_decoder_t* decoder = lib.ps_init(config);
    if (!decoder) {
        lib.cmd_ln_free_r(config);
        return QStringLiteral("The speech model in %1 could not be loaded. Reinstall the package \"pocketsphinx-en-us\".")
            .arg(QString::fromStdString(modelFolder_.string()));
    }
    return std::unique_ptr<SpeechSession>(new PocketsphinxSession(lib, config, decoder));
}

std::optional<std::string> PocketsphinxRecognizer::plainWord(std::string_view word) {
    if (word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+') return std::nullopt;
    // "to(3)": the third pronunciation of "to".
    if (word.back() == ')') {
        const std::size_t open = word.rfind('(');
        if (open != std::string_view::npos && open > 0) word = word.substr(0, open);
    }
    if (word.empty()) return std::nullopt;
    return std::string(word);
}

} // namespace tocka
