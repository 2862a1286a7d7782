/*
 * Four tables of FFmpeg function pointers are filled at run time with dlopen() and dlsym(). Each
 * shared() keeps its table in a static local built by load(), which opens the libraries and then
 * runs a lambda that expands the table's function list into one lookup per name. Nothing is
 * thrown: the first problem is kept in `error`, and pointers may then be null, so callers check it
 * before any call. A failed load is not tried again during the process.
 */
#include "platform/linux/ffmpeg_library.h"

#include <dlfcn.h>

#include <array>

namespace tocka {

namespace {

// The second macro is needed because # does not expand its operand. Passed through TOCKA_SONAME,
// the version macro is replaced by its number first: with a major version of 7, "avutil" gives
// "libavutil.so.7".
#define TOCKA_TEXT(x) #x
#define TOCKA_SONAME(lib, major) "lib" lib ".so." TOCKA_TEXT(major)

// Opens `names` (in the order they depend on each other; kept open for the life of the process)
// and fills the table's functions from them.
template <typename Library, std::size_t N, typename Fill>
Library load(const std::array<const char*, N>& names, Fill fill) {
    Library library;
    std::array<void*, N> handles{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_GLOBAL
        // offers the symbols to the libraries opened next. A library that another table already
        // opened is shared, not loaded twice.
        handles[i] = dlopen(names[i], RTLD_NOW | RTLD_GLOBAL);
        if (!handles[i]) {
            // dlerror() clears its message when read, so it is called once and kept; it may also
            // return null.
            const char* why = dlerror();
            library.error = std::string("FFmpeg could not be loaded: ") + (why ? why : names[i]);
            // `fill` never runs in this case, so all the pointers stay null.
            return library;
        }
    }
    auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = dlsym(handle, name)) return symbol;
        // Only the first missing name is reported, but the lookups go on and may fill the rest of
        // the table.
        if (library.error.empty()) library.error = std::string("FFmpeg lacks ") + name;
        return nullptr;
    };
    fill(library, find);
    return library;
}

// One name gives both the member and the symbol text, and decltype takes the signature from
// FFmpeg's header. It expands only where `library` and `find` are in scope, as in the lambdas
// below.
#define TOCKA_FFMPEG_FIND(name) library.name = reinterpret_cast<decltype(library.name)>(find(#name));

} // namespace

const FFmpegLibrary& FFmpegLibrary::shared() {
    // C++ initialises a static local once, and threads that arrive meanwhile wait for it to
    // finish.
    static const FFmpegLibrary library = load<FFmpegLibrary>(
        std::array<const char*, 4>{TOCKA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                   TOCKA_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                   TOCKA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                   TOCKA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)},
        [](FFmpegLibrary& library, auto& find) { TOCKA_FFMPEG_FUNCTIONS(TOCKA_FFMPEG_FIND) });
    return library;
}

const FFmpegEncoderLibrary& FFmpegEncoderLibrary::shared() {
    // The log level set below belongs to libavutil, so it applies to the whole process and not
    // just to this table's users.
    static const FFmpegEncoderLibrary library = load<FFmpegEncoderLibrary>(
        std::array<const char*, 5>{TOCKA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                   TOCKA_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                   TOCKA_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
                                   TOCKA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                   TOCKA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)},
        [](FFmpegEncoderLibrary& library, auto& find) {
            TOCKA_FFMPEG_ENCODER_FUNCTIONS(TOCKA_FFMPEG_FIND)
            // The encoders chatter about every movie on stderr; failures reach us as results.
            if (library.av_log_set_level) library.av_log_set_level(AV_LOG_ERROR);
        });
    return library;
}

const FFmpegCameraLibrary& FFmpegCameraLibrary::shared() {
    static const FFmpegCameraLibrary library = load<FFmpegCameraLibrary>(
        std::array<const char*, 6>{TOCKA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                   TOCKA_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                   TOCKA_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
                                   TOCKA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                   TOCKA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                   TOCKA_SONAME("avdevice", LIBAVDEVICE_VERSION_MAJOR)},
        [](FFmpegCameraLibrary& library, auto& find) {
            TOCKA_FFMPEG_CAMERA_FUNCTIONS(TOCKA_FFMPEG_FIND)
            if (library.error.empty()) {
                // Unlike in the encoder and movie tables, no null check is needed: an empty
                // `error` means that every lookup succeeded.
                library.av_log_set_level(AV_LOG_ERROR);
                // Without this, av_find_input_format() would not find "v4l2" or "lavfi", which
                // come from libavdevice.
                library.avdevice_register_all();
            }
        });
    return library;
}

const FFmpegMovieLibrary& FFmpegMovieLibrary::shared() {
    static const FFmpegMovieLibrary library = load<FFmpegMovieLibrary>(
        std::array<const char*, 6>{TOCKA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                   TOCKA_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                   TOCKA_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
                                   TOCKA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                   TOCKA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                   TOCKA_SONAME("avfilter", LIBAVFILTER_VERSION_MAJOR)},
        [](FFmpegMovieLibrary& library, auto& find) {
            // A missing name does not end the expansion, so the log function itself may be null
            // afterwards and is tested before the call.
            TOCKA_FFMPEG_MOVIE_FUNCTIONS(TOCKA_FFMPEG_FIND)
            if (library.av_log_set_level) library.av_log_set_level(AV_LOG_ERROR);
        });
    return library;
}

} // namespace tocka
