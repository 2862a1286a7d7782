/*
 * Lists the movies of a folder, and renames or trashes one movie together with its click log and
 * captions. Listing filters by name, then by file type, and returns directory order; sorting is a
 * separate step. Rename and trash both check for a sibling, move the movie, stop if that fails,
 * and only then turn to the companions, whose own failures are ignored. No state is kept between
 * calls, so each answer reflects the disk at that moment.
 */
#include "core/recorder/recordings_folder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/foundation/trash.h"
#include "core/recorder/recording_event_log.h"

namespace tocka::RecordingsFolder {

namespace fs = std::filesystem;

namespace {

// Works on bytes and ignores the locale; the bytes of non-ASCII UTF-8 characters pass through
// unchanged.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The text after the last "." of a file name; empty without one.
std::string_view extensionOf(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : fileName.substr(dot + 1);
}

std::string_view stemOf(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    return dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
}

// Moves `from` to `to` unless something already exists at `to`. 0 on success, else the errno.
int moveNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only EINVAL leads to the hard link route. Other errors, such as EEXIST for a taken name, are
    // final answers.
    if (errno != EINVAL) return errno;
    // A file system that cannot refuse to replace on rename: a hard link never replaces, then the
    // old name goes (the file itself stays under the new one).
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    // If the old name cannot be removed, the new link is taken back so the file is not left under
    // two names. errno is saved first because the second unlink may overwrite it.
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

bool isBlank(unsigned char c) {
    // White space and line breaks, ASCII and the common Unicode ones in UTF-8 are handled
    // separately below.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The length of a Unicode white-space or line-break character encoded at the start (or, with
// `atEnd`, the end) of `text`; 0 when there is none.
std::size_t blankLength(std::string_view text, bool atEnd) {
    // Besides guarding front() and back(), this 0 ends the trimming loops of cleanName when the
    // typed text was all blanks.
    if (text.empty()) return 0;
    if (isBlank(static_cast<unsigned char>(atEnd ? text.back() : text.front()))) return 1;
    // U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
    static constexpr std::string_view kWide[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80"};
    // Whole sequences are matched and their full length returned, so trimming cannot cut a UTF-8
    // character in half.
    for (std::string_view wide : kWide)
        if (atEnd ? text.ends_with(wide) : text.starts_with(wide)) return wide.size();
    return 0;
}

} // namespace

bool isMovieName(std::string_view fileName) {
    if (fileName.empty() || fileName.front() == '.') return false;
    const std::string ext = lowerAscii(extensionOf(fileName));
    return ext == "mov" || ext == "mp4";
}

std::vector<Entry> list(const fs::path& folder) {
    std::vector<Entry> entries;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return entries;
    // On success the stream owns dirFd and closedir closes it; on failure it must be closed by
    // hand. Until then dirFd also serves statx, so names are looked up in the folder that was
    // opened even if its path changes meanwhile.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return entries;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (!isMovieName(name)) continue;
        // Links are followed: what counts is what the name leads to.
        struct statx info {};
        // A failure, such as a dangling link or a file removed since readdir, skips this one entry
        // and the listing goes on.
        if (::statx(dirFd, item->d_name, AT_STATX_SYNC_AS_STAT,
                    STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0)
            continue;
        if (!S_ISREG(info.stx_mode)) continue;
        Entry entry;
        entry.path = folder / std::string(name);
        const auto seconds = [](const statx_timestamp& ts) { return double(ts.tv_sec) + ts.tv_nsec / 1e9; };
        // stx_mask tells which times were really supplied; without this test a missing birth time
        // could be taken for a real date.
        if (info.stx_mask & STATX_BTIME) entry.created = seconds(info.stx_btime);
        else if (info.stx_mask & STATX_MTIME) entry.created = seconds(info.stx_mtime);
        entry.size = info.stx_size;
        // Kept as an integer because a double holding present-day seconds cannot tell single
        // nanoseconds apart, and two quick rewrites could then share a key.
        entry.modifiedNs = std::int64_t(info.stx_mtime.tv_sec) * 1'000'000'000 + info.stx_mtime.tv_nsec;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

void sortNewestFirst(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Two undated entries compare as equal, which gives the sort the consistent order it
        // requires and keeps empty dates from being dereferenced below.
        if (!a.created || !b.created) return a.created.has_value() && !b.created.has_value();
        return *a.created > *b.created;
    });
}

std::string durationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Rounding comes before the split into minutes, so 119.6 becomes 120 and reads "2:00", not
    // "1:60". The cap keeps llround within its range.
    const long long whole = std::llround(std::min(seconds, 1e15));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

fs::path captionsPath(const fs::path& movie) {
    fs::path captions = movie;
    captions.replace_extension(".srt");
    return captions;
}

bool hasSibling(const fs::path& movie) {
    const std::string name = movie.filename().string();
    const std::string ext = lowerAscii(extensionOf(name));
    const char* other = ext == "mov" ? "mp4" : ext == "mp4" ? "mov" : nullptr;
    if (!other) return false;
    const fs::path sibling = movie.parent_path() / (std::string(stemOf(name)) + "." + other);
    struct stat info {};
    // lstat does not follow links, so even a dangling link under the sibling's name counts as a
    // sibling.
    return ::lstat(sibling.c_str(), &info) == 0;
}

std::optional<std::string> cleanName(std::string_view typed) {
    while (std::size_t n = blankLength(typed, false)) typed.remove_prefix(n);
    while (std::size_t n = blankLength(typed, true)) typed.remove_suffix(n);
    std::string name(typed);
    // With no slash left, the name cannot lead out of the movie's folder: " 10:30 a/b " becomes
    // "10-30 a-b", while "../a" becomes "..-a" and is refused for its leading dot.
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), ':', '-');
    if (name.empty() || name.front() == '.') return std::nullopt;
    return name;
}

RenameResult rename(const fs::path& movie, std::string_view typedName) {
    const std::optional<std::string> name = cleanName(typedName);
    if (!name) return {RenameResult::Outcome::refused, movie};
    const std::string oldName = movie.filename().string();
    const std::string_view ext = extensionOf(oldName);
    // An empty extension has two cases: "clip" has no dot and gets none, while "clip." keeps its
    // trailing dot.
    const std::string newName = ext.empty() && oldName.find('.') == std::string::npos
                                    ? *name
                                    : *name + "." + std::string(ext);
    const fs::path target = movie.parent_path() / newName;
    // Must precede the move, which would find the movie itself at the target and report the name
    // as taken.
    if (target == movie) return {RenameResult::Outcome::unchanged, movie};
    // Looked at before the movie moves: the sibling shares its captions by the old name.
    const bool sibling = hasSibling(movie);
    if (moveNoReplace(movie, target) != 0) return {RenameResult::Outcome::refused, movie};

    // Both results are dropped: a movie without a log or captions is ordinary, and by now the
    // rename has already succeeded.
    moveNoReplace(RecordingEventLog::sidecarPath(movie), RecordingEventLog::sidecarPath(target));
    if (!sibling) moveNoReplace(captionsPath(movie), captionsPath(target));
    return {RenameResult::Outcome::renamed, target};
}

bool trash(const fs::path& movie, const Clock& clock) {
    const bool sibling = hasSibling(movie);
    if (!Trash::moveToTrash(movie, clock).ok()) return false;
    const fs::path log = RecordingEventLog::sidecarPath(movie);
    struct stat info {};
    // The check keeps a missing log from being handed to the Trash, and the outcome does not
    // change the return value, which speaks for the movie alone.
    if (::lstat(log.c_str(), &info) == 0) Trash::moveToTrash(log, clock);
    const fs::path captions = captionsPath(movie);
    if (!sibling && ::lstat(captions.c_str(), &info) == 0) Trash::moveToTrash(captions, clock);
    return true;
}

} // namespace tocka::RecordingsFolder
