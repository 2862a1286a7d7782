#pragma once
// Moves files to the freedesktop Trash. A file on the home file system goes to
// $XDG_DATA_HOME/Trash; a file on another file system goes to $topdir/.Trash-$uid of its mount.
// When no trash can take the file, it stays where it is and the move fails: this never deletes,
// and never copies then deletes.

#include <filesystem>
#include <optional>
#include <string>

#include "core/foundation/clock.h"

namespace tocka {

struct Trash {
    struct Result {
        std::optional<std::filesystem::path> trashedTo; // the file's new place, on success
        std::string error;                              // ready message, on failure
        bool ok() const { return trashedTo.has_value(); }
    };

    // The deletion date written into the ".trashinfo" file comes from `clock` (local time).
    static Result moveToTrash(const std::filesystem::path& path, const Clock& clock = Clock::system());

    // $XDG_DATA_HOME/Trash
    static std::filesystem::path homeTrash();
};

} // namespace tocka
