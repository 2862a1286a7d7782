#pragma once
// Moves files to the freedesktop Trash. A file on the home file system goes to
// $XDG_DATA_HOME/Trash; a file on another file system goes to $topdir/.Trash-$uid of its mount.
// When no trash can take the file, it stays where it is and the move fails: this never deletes,
// and never copies then deletes.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/foundation/clock.h"
#include "core/foundation/file_walk.h"

namespace tocka {

struct Trash {
    struct Result {
        std::optional<std::filesystem::path> trashedTo; // the file's new place, on success
        std::string error;                              // ready message, on failure
        bool changed = false;                           // strict move: not the item the scan saw
        bool ok() const { return trashedTo.has_value(); }
    };

    // The deletion date written into the ".trashinfo" file comes from `clock` (local time).
    static Result moveToTrash(const std::filesystem::path& path, const Clock& clock = Clock::system());

    // The strict move for items found by a scan: `path` (absolute, strictly inside `home`) is
    // reached from `home` without following any link (a parent turned into a link fails), must
    // still be the item the scan saw (device, inode and owner equal to `expected`, owned by this
    // user), and is renamed into the home Trash from its folder's descriptor. An item the home
    // Trash cannot take by rename (another file system) stays where it is; nothing is copied.
    // `changed` is set when the item is no longer the one the scan saw.
    static Result moveScannedToTrash(const std::string& home, const std::string& path, const FileIdentity& expected,
                                     const Clock& clock = Clock::system());

    // The strict move for many items under one home: the home folder is opened once and the
    // home Trash prepared and opened at the first move, then kept; each move() checks and moves
    // its item exactly as moveScannedToTrash does. A Trash that fails a move is opened afresh
    // for the next one.
    class ScannedMover {
    public:
        explicit ScannedMover(const std::string& home, const Clock& clock = Clock::system());
        ~ScannedMover();
        ScannedMover(const ScannedMover&) = delete;
        ScannedMover& operator=(const ScannedMover&) = delete;
        Result move(const std::string& path, const FileIdentity& expected);

    private:
        struct Open;
        const Clock& clock_;
        std::unique_ptr<Open> open_;
    };

    // $XDG_DATA_HOME/Trash
    static std::filesystem::path homeTrash();
};

} // namespace tocka
