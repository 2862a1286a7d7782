#include "platform/linux/ffmpeg_library.h"

#include <dlfcn.h>

#include <array>

namespace tocka {

namespace {

#define TOCKA_TEXT(x) #x
#define TOCKA_SONAME(lib, major) "lib" lib ".so." TOCKA_TEXT(major)

FFmpegLibrary load() {
    FFmpegLibrary library;
    // In the order they depend on each other; kept open for the life of the process.
    const std::array<const char*, 4> names{TOCKA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                           TOCKA_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                           TOCKA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                           TOCKA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
    std::array<void*, 4> handles{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        handles[i] = dlopen(names[i], RTLD_NOW | RTLD_GLOBAL);
        if (!handles[i]) {
            const char* why = dlerror();
            library.error = std::string("FFmpeg could not be loaded: ") + (why ? why : names[i]);
            return library;
        }
    }
    auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = dlsym(handle, name)) return symbol;
        if (library.error.empty()) library.error = std::string("FFmpeg lacks ") + name;
        return nullptr;
    };
#define TOCKA_FFMPEG_FIND(name) library.name = reinterpret_cast<decltype(library.name)>(find(#name));
    TOCKA_FFMPEG_FUNCTIONS(TOCKA_FFMPEG_FIND)
#undef TOCKA_FFMPEG_FIND
    return library;
}

} // namespace

const FFmpegLibrary& FFmpegLibrary::shared() {
    static const FFmpegLibrary library = load();
    return library;
}

} // namespace tocka
