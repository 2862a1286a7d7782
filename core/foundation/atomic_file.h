#pragma once
// Writes a whole file atomically: a uniquely named temp file in the same folder (O_EXCL), all
// bytes written, fsync, rename over the target, fsync of the folder. Readers see the old file or
// the new one, never a torn one. An existing file keeps its mode; a symbolic link at the target
// is refused, so a planted link can never redirect the write. The temp file is removed on every
// failure.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/foundation/clock.h"

namespace tocka {

struct AtomicFile {
    struct Result {
        bool ok = true;
        int errorNumber = 0;  // errno of the failing step; 0 on success
        std::string message;  // ready to show or log; empty on success
        // What went wrong, without the path: "the path is a symbolic link", "cannot create a
        // temporary file (Permission denied)"; empty on success.
        std::string reason;
    };

    // `newFileMode` applies when the target does not exist yet (exactly, regardless of umask).
    // `beforeRename`, when given, runs once the new bytes are on disk, just before they replace
    // the file: a reason it returns stops the write (errno ECANCELED, the reason as `reason`),
    // so a caller can refuse to replace a file that changed since it was read.
    static Result write(const std::filesystem::path& path, std::string_view bytes,
                        mode_t newFileMode = 0600,
                        const std::function<std::optional<std::string>()>& beforeRename = {});

    // A fresh name for a temp file beside `fileName` (".name.tmp-<random>"), the form
    // removeLeftovers finds: for writers that fill the temp themselves and rename it at the end.
    static std::string temporaryName(std::string_view fileName);

    // Removes the temp files that writes of `path` killed midway left behind (".name.tmp-*"
    // regular files in the same folder), when they are at least `minAgeSeconds` old so a write
    // in progress elsewhere is never disturbed. Returns how many were removed.
    static int removeLeftovers(const std::filesystem::path& path, int minAgeSeconds = 60);

    // The whole of a regular file, never following a symbolic link at the path. A missing file
    // (or folder) is `missing`; anything else that stops the read is `failed` with its errno.
    struct ReadResult {
        enum class Outcome { missing, read, failed };
        Outcome outcome = Outcome::missing;
        std::string text;
        int errorNumber = 0;
    };
    static ReadResult read(const std::filesystem::path& path);

    // Keeps a file we could not use: renames it to path + ".unreadable-<UTC yyyyMMdd'T'HHmmss'Z'>"
    // (with "-2", "-3", ... when taken), never replacing another file. Returns the new path, or
    // none when it could not be moved (the caller must then leave the file alone).
    static std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path, Date now);
};

} // namespace tocka
