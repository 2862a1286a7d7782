#include "platform/linux/pocketsphinx_recognizer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#include <pocketsphinx.h>

namespace tocka {

namespace {

// The few functions of libsphinxbase and libpocketsphinx used here, found once at run time.
struct SphinxLibrary {
#define TOCKA_SPHINX_FUNCTIONS(X)                                                                               \
    X(err_set_logfp) X(err_set_callback) X(cmd_ln_init) X(cmd_ln_free_r) X(ps_args) X(ps_init) X(ps_free) X(ps_start_stream)         \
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

// ---- Trying a model in a process of its own ----

// How the trial process ends: 0 loaded; these when it could not.
constexpr int kTrialNotLoaded = 10;   // the library refused the files and said so
constexpr int kTrialLibraryQuit = 11; // the library gave up (it would have ended the process)
constexpr int kTrialNoWords = 12;     // loaded, but the dictionary lacks the commonest words

// How much of the library's errors the trial process has written to its standard output.
std::size_t trialMessageBytes = 0;

// The library's log in the trial process: errors go to standard output, which the running tocka
// reads; a fatal one ends the process here with a code of its own.
void trialLog(void*, err_lvl_t level, const char* format, ...) {
    if (level < ERR_ERROR) return;
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + 1, sizeof(text) - 2, format, args);
    va_end(args);
    text[0] = level == ERR_FATAL ? 'F' : 'E';
    std::size_t length = n < 0 ? 1 : std::min<std::size_t>(std::size_t(n) + 1, sizeof(text) - 2);
    if (length > 1 && text[length - 1] == '\n') --length;
    text[length++] = '\n';
    if (trialMessageBytes + length <= 4096) {
        trialMessageBytes += length;
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text, length);
    }
    if (level == ERR_FATAL) ::_exit(kTrialLibraryQuit);
}

std::vector<std::string> commandArguments(const std::filesystem::path& folder) {
    return {"-hmm", (folder / "en-us").string(), "-lm", (folder / "en-us.lm.bin").string(), "-dict",
            (folder / "cmudict-en-us.dict").string()};
}

// The library's message worth showing: its fatal one, else its first error; the source place
// ("ERROR: \"dict.c\", line 194: ") taken off, bytes that are not printable ASCII shown as "?".
QString libraryMessage(const std::string& messages) {
    std::string chosen;
    std::size_t at = 0;
    while (at < messages.size()) {
        const std::size_t end = std::min(messages.find('\n', at), messages.size());
        const std::string line = messages.substr(at, end - at);
        if (!line.empty() && (chosen.empty() || line[0] == 'F')) chosen = line.substr(1);
        if (!line.empty() && line[0] == 'F') break;
        at = end + 1;
    }
    if (const std::size_t place = chosen.find("\", line "); place != std::string::npos) {
        const std::size_t colon = chosen.find(": ", place);
        if (colon != std::string::npos) chosen = chosen.substr(colon + 2);
    }
    for (char& c : chosen)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    while (!chosen.empty() && (chosen.back() == ' ' || chosen.back() == '.')) chosen.pop_back();
    if (chosen.size() > 200) chosen = chosen.substr(0, 200) + "...";
    return QString::fromLatin1(chosen.c_str());
}

// The program that tries a model: tocka itself, beside the running executable (the tests run
// from the same folder as the tocka they built).
std::filesystem::path modelTrialProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path() / "tocka";
}

// Loads the model in a process of its own and says why it failed, if it did. The process is a
// fresh start of tocka (a bare fork of this many-threaded process could hang on a lock some other
// thread held, and would keep this process's connections open for as long as it ran).
std::optional<QString> tryModelApart(const std::filesystem::path& folder) {
    const QString where = QString::fromStdString(folder.string());
    auto damaged = [&](const QString& why) {
        return QStringLiteral("The speech model in %1 is damaged: %2. Reinstall the package \"pocketsphinx-en-us\".")
            .arg(where, why);
    };
    const std::filesystem::path program = modelTrialProgram();
    std::error_code missing;
    if (program.empty() || !std::filesystem::is_regular_file(program, missing)) return std::nullopt;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const std::string programText = program.string();
    const std::string folderText = folder.string();
    char* const argv[] = {const_cast<char*>(programText.c_str()),
                          const_cast<char*>(PocketsphinxRecognizer::kModelTrialArgument),
                          const_cast<char*>(folderText.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt; // not tried; the load itself will say what it can
    }
    ::close(fds[1]);
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PocketsphinxRecognizer::kTrialDeadlineMs);
    while (!ended) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) ended = true;
        else if (done < 0 && errno != EINTR) break;
        else if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(fds[0]);
            return damaged(QStringLiteral("loading it did not finish within %1 minutes")
                               .arg(PocketsphinxRecognizer::kTrialDeadlineMs / 60'000));
        } else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string messages;
    char buffer[1024];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) messages.append(buffer, std::size_t(n));
    ::close(fds[0]);
    if (!ended) return std::nullopt;
    if (WIFSIGNALED(status))
        return damaged(QStringLiteral("loading it crashed (signal %1)").arg(WTERMSIG(status)));
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) return std::nullopt;
    if (code == kTrialNoWords) return damaged(QStringLiteral("its dictionary lacks the commonest words"));
    const QString said = libraryMessage(messages);
    return damaged(said.isEmpty() ? QStringLiteral("PocketSphinx could not load it") : said);
}

// What identifies the model's files: device, inode, size and modification time of each.
using ModelStamp = std::vector<std::array<long long, 5>>;

ModelStamp stampOf(const std::filesystem::path& folder) {
    ModelStamp stamp;
    for (const char* file : PocketsphinxRecognizer::kModelFiles) {
        struct stat st {};
        if (::stat((folder / file).c_str(), &st) != 0) stamp.push_back({-1, -1, -1, -1, -1});
        else
            stamp.push_back({(long long)st.st_dev, (long long)st.st_ino, (long long)st.st_size,
                             (long long)st.st_mtim.tv_sec, (long long)st.st_mtim.tv_nsec});
    }
    return stamp;
}

// The trials' answers per folder, for the files as they were when tried. Never destroyed: a
// trial thread may still run while the process ends.
struct ModelTrials {
    struct Entry {
        ModelStamp stamp;                         // the files the answer (or running trial) is for
        bool running = false;
        std::optional<std::optional<QString>> answer; // none while not known
    };
    std::mutex mutex;
    std::condition_variable ended;
    std::map<std::string, Entry> entries;

    static ModelTrials& shared() {
        static ModelTrials* trials = new ModelTrials;
        return *trials;
    }

    // Runs one trial of `stamp`'s files and records it (the caller marked the entry running).
    void run(const std::filesystem::path& folder, const ModelStamp& stamp) {
        const SphinxLibrary& lib = SphinxLibrary::shared();
        // Without the library nothing can be tried; the load itself reports that.
        std::optional<QString> problem = lib.error.isEmpty() ? tryModelApart(folder) : std::nullopt;
        std::lock_guard lock(mutex);
        Entry& entry = entries[folder.string()];
        entry.running = false;
        if (entry.stamp == stamp) entry.answer = std::move(problem);
        ended.notify_all();
    }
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

std::optional<QString> PocketsphinxRecognizer::modelProblem(const std::filesystem::path& folder, Trial how) {
    ModelTrials& trials = ModelTrials::shared();
    std::unique_lock lock(trials.mutex);
    // Files replaced while a trial runs get a trial of their own; a few rounds at most.
    for (int round = 0; round < 3; ++round) {
        const ModelStamp stamp = stampOf(folder);
        ModelTrials::Entry& entry = trials.entries[folder.string()];
        if (entry.stamp != stamp) {
            entry.answer.reset();
            if (!entry.running) entry.stamp = stamp;
        }
        if (entry.answer && entry.stamp == stamp) return *entry.answer;
        if (entry.running) {
            if (how == Trial::inBackground) return std::nullopt;
            trials.ended.wait(lock, [&] { return !entry.running; });
            continue;
        }
        entry.stamp = stamp;
        entry.running = true;
        if (how == Trial::inBackground) {
            std::thread([folder, stamp] { ModelTrials::shared().run(folder, stamp); }).detach();
            return std::nullopt;
        }
        lock.unlock();
        trials.run(folder, stamp);
        lock.lock();
    }
    const ModelTrials::Entry& entry = trials.entries[folder.string()];
    return entry.answer ? *entry.answer : std::nullopt;
}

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
    // Damaged files must never reach the library in this process.
    if (std::optional<QString> problem = modelProblem(modelFolder_, Trial::wait)) return *problem;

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

// Load, look up the commonest words, end; a crash ends the process by its signal.
void PocketsphinxRecognizer::runModelTrial(const char* folder) {
    const SphinxLibrary& lib = SphinxLibrary::shared();
    if (!lib.error.isEmpty()) ::_exit(kTrialNotLoaded);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(sig, SIG_DFL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    lib.err_set_callback(&trialLog, nullptr);
    if (locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) uselocale(c);
    const std::vector<std::string> a = commandArguments(folder);
    cmd_ln_t* config = lib.cmd_ln_init(nullptr, lib.ps_args(), TRUE, a[0].c_str(), a[1].c_str(), a[2].c_str(),
                                       a[3].c_str(), a[4].c_str(), a[5].c_str(), static_cast<const char*>(nullptr));
    if (!config) ::_exit(kTrialNotLoaded);
    ps_decoder_t* decoder = lib.ps_init(config);
    if (!decoder) ::_exit(kTrialNotLoaded);
    for (const char* word : {"the", "and", "of"})
        if (!lib.ps_lookup_word(decoder, word)) ::_exit(kTrialNoWords);
    ::_exit(0);
}

} // namespace tocka
