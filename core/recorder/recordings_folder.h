#pragma once
// The file work behind the recordings library: which entries of the recordings folder are
// movies, in which order they are listed, and how a recording is renamed or moved to the Trash
// together with the two files that live beside it, the hidden click log
// (RecordingEventLog::sidecarName) and the captions file (the movie's path with ".srt").
//
// Every move refuses to replace an existing file (renameat2 with RENAME_NOREPLACE), so there is
// no window between a check and a move in which another file could be overwritten.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/clock.h"

namespace tocka::RecordingsFolder {

// A movie of the folder as listed, before it is opened.
struct Entry {
    std::filesystem::path path;
    // The file's birth time; its modification time on a file system that keeps no birth time;
    // none when the file system gives neither, which sorts after every date.
    std::optional<Date> created;
    // What the duration and thumbnail cache is keyed by, with the path: a file rewritten in
    // place gets a new key.
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
};

// A name the listing keeps: not hidden, extension "mov" or "mp4" in any letter case.
bool isMovieName(std::string_view fileName);

// The folder's movies in listing order: regular files, or links to them, with a movie name. A
// folder, a FIFO, a device or a dangling link is never a recording, whatever its name. A missing
// or unreadable folder gives none.
std::vector<Entry> list(const std::filesystem::path& folder);

// Newest first by `created`; entries without a date after all dated ones; equal dates keep
// their order.
void sortNewestFirst(std::vector<Entry>& entries);

// The movie's length as minutes and seconds, "%d:%02d", rounded to whole seconds (halves away
// from zero): 59.4 gives "0:59", 59.5 "1:00", 3725 "62:05". Not a number, infinite or negative
// gives "0:00".
std::string durationText(double seconds);

// The captions file of a movie: its path with ".srt" in place of its extension.
std::filesystem::path captionsPath(const std::filesystem::path& movie);

// Whether the movie's folder holds the same name with the other of "mov" and "mp4" (the movie's
// own extension compared in lower case; the other looked for in lower case). Such siblings share
// one captions file and one click log name.
bool hasSibling(const std::filesystem::path& movie);

// The typed name made safe: white space and line breaks trimmed at both ends, "/" and ":"
// replaced by "-". None when the result is empty or begins with ".".
std::optional<std::string> cleanName(std::string_view typed);

struct RenameResult {
    enum class Outcome {
        renamed,   // the movie moved to `movie`
        unchanged, // the name is the current one; nothing moved
        refused,   // the name is not allowed or taken, or the move failed; nothing changed
    };
    Outcome outcome = Outcome::refused;
    std::filesystem::path movie; // the new location; the old one when unchanged
};

// Renames the movie to the cleaned name plus "." and its own extension (the user never types the
// extension: "take.mov" gives "take.mov.mov"). The movie moves first and never replaces a file;
// then its click log follows (never replacing another log, a sibling's included), then, unless
// a sibling shares them, its captions (never replacing a captions file). A companion that cannot
// move stays where it was and does not undo the rename.
RenameResult rename(const std::filesystem::path& movie, std::string_view typedName);

// Moves the movie to the Trash; only once it is there do its click log and (unless a sibling
// shares them) its captions follow. Nothing is ever deleted outright. True when the movie moved.
bool trash(const std::filesystem::path& movie, const Clock& clock = Clock::system());

} // namespace tocka::RecordingsFolder
