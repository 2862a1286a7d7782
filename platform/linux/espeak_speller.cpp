/*
 * Turns text into IPA phonemes with an eSpeak NG library that is opened at run time, so its header
 * serves only for types and constants. Both public methods go through one shared instance, which
 * loads on first use and hands back a held lock with the reference. A load failure is stored as a
 * message: problem reports it, and spell then gives no result.
 */
#include "platform/linux/espeak_speller.h"

#include <dlfcn.h>

#include <mutex>

#include <QString>

#include <espeak-ng/speak_lib.h>

namespace tocka {

namespace {

struct EspeakLibrary {
    decltype(&::espeak_Initialize) initialize = nullptr;
    decltype(&::espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&::espeak_TextToPhonemes) textToPhonemes = nullptr;
    QString error; // empty when ready

    // Loaded and set up once; the lock is held around every use of the library.
    static EspeakLibrary& shared(std::unique_lock<std::mutex>& lock) {
        static std::mutex mutex;
        // The lock moves to the caller, who must keep it alive for as long as the returned
        // reference is used.
        lock = std::unique_lock(mutex);
        // Runs load once, under the mutex. A failed result is kept too, so a package installed
        // later is noticed only by a new process.
        static EspeakLibrary library = load();
        return library;
    }

private:
    static EspeakLibrary load() {
        EspeakLibrary library;
        // The handle is not closed after success, because the function pointers point into the
        // library.
        void* handle = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            library.error = QStringLiteral("eSpeak NG could not be loaded. Install the package \"libespeak-ng1\".");
            return library;
        }
        library.initialize = reinterpret_cast<decltype(library.initialize)>(dlsym(handle, "espeak_Initialize"));
        library.setVoiceByName = reinterpret_cast<decltype(library.setVoiceByName)>(dlsym(handle, "espeak_SetVoiceByName"));
        library.textToPhonemes = reinterpret_cast<decltype(library.textToPhonemes)>(dlsym(handle, "espeak_TextToPhonemes"));
        if (!library.initialize || !library.setVoiceByName || !library.textToPhonemes) {
            library.error = QStringLiteral("eSpeak NG lacks the functions tocka needs.");
            return library;
        }
        // Synchronous, no sound device is opened; without "don't exit" a missing data folder
        // would end the whole process.
        if (library.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) < 0) {
            library.error = QStringLiteral("eSpeak NG's data is missing. Install the package \"espeak-ng-data\".");
            return library;
        }
        if (library.setVoiceByName("en-us") != EE_OK)
            library.error = QStringLiteral("eSpeak NG has no US English voice. Install the package \"espeak-ng-data\".");
        return library;
    }
};

} // namespace

std::string EspeakSpeller::problem() {
    std::unique_lock<std::mutex> lock;
    return EspeakLibrary::shared(lock).error.toStdString();
}

std::optional<std::string> EspeakSpeller::spell(const std::string& text) {
    // The library reads a C string, so a zero byte inside the text would cut off the rest
    // unnoticed.
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    std::unique_lock<std::mutex> lock;
    EspeakLibrary& library = EspeakLibrary::shared(lock);
    if (!library.error.isEmpty()) return std::nullopt;
    // IPA, "_" between sounds; one clause per call, until the text is used up.
    constexpr int mode = espeakPHONEMES_IPA | ('_' << 8);
    // The library moves this pointer past each clause and sets it to null at the end of the text.
    const void* at = text.c_str();
    std::string spelling;
    for (int clauses = 0; at && clauses < 64; ++clauses) {
        const char* phonemes = library.textToPhonemes(&at, espeakCHARS_UTF8, mode);
        // An empty clause adds no space but still counts towards the 64, which bounds the loop.
        if (!phonemes || !*phonemes) continue;
        if (!spelling.empty()) spelling += ' ';
        spelling += phonemes;
    }
    if (spelling.empty()) return std::nullopt;
    return spelling;
}

} // namespace tocka
