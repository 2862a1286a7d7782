#pragma once
// Writes a whole file atomically: a uniquely named temp file in the same folder (O_EXCL), all
// bytes written, fsync, rename over the target, fsync of the folder. Readers see the old file or
// the new one, never a torn one. An existing file keeps its mode; a symbolic link at the target
// is refused, so a planted link can never redirect the write. The temp file is removed on every
// failure.

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tocka {

struct AtomicFile {
    struct Result {
        bool ok = true;
        int errorNumber = 0;  // errno of the failing step; 0 on success
        std::string message;  // ready to show or log; empty on success
    };

    // `newFileMode` applies when the target does not exist yet (exactly, regardless of umask).
    static Result write(const std::filesystem::path& path, std::string_view bytes,
                        mode_t newFileMode = 0600);
};

} // namespace tocka
