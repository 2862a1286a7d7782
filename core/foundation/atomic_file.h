#pragma once
// Writes a whole file atomically: a uniquely named temp file in the same folder (O_EXCL), all
// bytes written, fsync, rename over the target, fsync of the folder. Readers see the old file or
// the new one, never a torn one. An existing file keeps its mode; a symbolic link at the target
// is refused, so a planted link can never redirect the write. The temp file is removed on every
// failure.

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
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

    // Writes a new file into `folder` and never replaces one: the bytes go to a temp file there
    // first (fsync), which is then put in place under the first of name(1), name(2), ... that
    // is free at that moment (renameat2 with RENAME_NOREPLACE; link and unlink where the file
    // system cannot refuse), so a file another program makes meanwhile is never touched.
    // `takenName` gets the name used. The temp file is removed on every failure; the message
    // names the folder.
    static Result writeNew(const std::filesystem::path& folder, const std::function<std::string(int attempt)>& name,
                           std::string_view bytes, mode_t newFileMode = 0644, std::string* takenName = nullptr);

    // Renames the file `tempName` in the folder open as `dirFd` to the first of name(1), name(2),
    // ... (at most `attempts`) that is free at that moment, never replacing a file (renameat2 with
    // RENAME_NOREPLACE; link and unlink where the file system cannot refuse). The name taken, or
    // the errno of the failure (EEXIST: every name was taken; EINVAL: a name that is no file name).
    static std::variant<std::string, int> placeUnderFreeName(int dirFd, const std::string& tempName,
                                                             const std::function<std::string(int attempt)>& name,
                                                             int attempts);

    // Removes the temp files that writes of `path` killed midway left behind (".name.tmp-*"
    // regular files in the same folder), when they are at least `minAgeSeconds` old so a write
    // in progress elsewhere is never disturbed. Returns how many were removed.
    static int removeLeftovers(const std::filesystem::path& path, int minAgeSeconds = 60);

    // The whole of a regular file, never following a symbolic link at the path. A missing file
    // (or folder) is `missing`; anything else that stops the read is `failed` with its errno:
    // something that is not a regular file (opened without blocking, so a FIFO planted at the
    // path cannot hang the reader) is EINVAL, a file longer than `maxBytes` is EFBIG.
    struct ReadResult {
        enum class Outcome { missing, read, failed };
        Outcome outcome = Outcome::missing;
        std::string text;
        int errorNumber = 0;
    };
    static ReadResult read(const std::filesystem::path& path,
                           std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

    // Keeps a file we could not use: renames it to path + ".unreadable-<UTC yyyyMMdd'T'HHmmss'Z'>"
    // (with "-2", "-3", ... when taken), never replacing another file. Returns the new path, or
    // none when it could not be moved (the caller must then leave the file alone).
    static std::optional<std::filesystem::path> moveAside(const std::filesystem::path& path, Date now);
};

} // namespace tocka
